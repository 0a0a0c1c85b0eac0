#pragma once

class CAppContext;
class CLanguageHandler;

// The clear-all command: asks, empties the database as CClearAllStore
// does, tells what it refused, and rebuilds the tree and the right-hand
// view.
class CDeleteAllEntries
{
public:
    CDeleteAllEntries(CAppContext& context, CLanguageHandler* language);

    void OnDeleteAllEntries();

private:
    CAppContext& m_context;
    CLanguageHandler* m_pLanguage;
};
