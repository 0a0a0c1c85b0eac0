/*
 * Holds one constant table of facts about the five reader models and answers look-ups into it by
 * reader type, model code, identity reply or stored text. Each look-up scans the table from the
 * start and returns a pointer into the static table, or null when no row matches. Text recognition
 * walks kRecognitionOrder rather than the table order. The predicates on stored texts and on the
 * link's number are thin wrappers over these look-ups.
 */
#include "CReaderModel.h"

namespace {

using Facts = CReaderModel::Facts;
using RT = CReaderModel::ReaderType;
using MC = CReaderModel::ModelCode;
using Dialog = CReaderModel::SettingsDialog;
using Transfer = CReaderModel::Transfer;

// Each entry follows the field order of Facts. Look-ups search by field value rather than indexing
// by position, so reordering rows changes only what All() hands out.
constexpr Facts kModels[CReaderModel::kCount] = {
    {"Wren", "QMZT32", RT::Wren, MC::Wren, false, 9600, 111, Dialog::Wren, false, Transfer::WrenList, false, -1, 0,
     2, 1, 123},
    {"Kite", "QMZT18", RT::Kite, MC::Kite, true, 57200, 112, Dialog::HeronKite, false, Transfer::Framed, true, 4999,
     500, 1, -1, 0},
    {"Heron", "QMZT17", RT::Heron, MC::Heron, true, 57200, 113, Dialog::HeronKite, false, Transfer::Framed, true,
     2899, 100, 1, -1, 0},
    // The Tern's button opens the framed dialog, whose frames a Tern
    // ignores: its cell is grey, and with the Tern on the line the dialog
    // can only store.
    {"Tern", "QMZT31", RT::Tern, MC::Tern, false, 9600, 225, Dialog::HeronKite, true, Transfer::None, false, -1, 0,
     3, 0, 224},
    {"Egret", "QMZT27", RT::Egret, MC::Egret, true, 57200, 237, Dialog::HeronKite, false, Transfer::Framed, true,
     3999, 1000, 1, -1, 0},
};

// The order in which a text is tested for the models' names.
constexpr MC kRecognitionOrder[] = {MC::Wren, MC::Kite, MC::Heron, MC::Egret, MC::Tern};

} // namespace

const CReaderModel::Facts* CReaderModel::All()
{
    return kModels;
}

CReaderModel::ReaderType CReaderModel::ReaderTypeOf(int linkReaderType)
{
    // The cast is valid only because ReaderType's models are numbered exactly 0 to 4; for example
    // -1 or 7 both give None. A new model needs this bound widened.
    return linkReaderType >= 0 && linkReaderType <= 4 ? static_cast<ReaderType>(linkReaderType) : ReaderType::None;
}

const CReaderModel::Facts* CReaderModel::ByReaderType(ReaderType type)
{
    for (const Facts& facts : kModels) {
        // No row carries None, so ByReaderType(None) returns null.
        if (facts.readerType == type)
            return &facts;
    }
    return nullptr;
}

const CReaderModel::Facts* CReaderModel::ByModelCode(ModelCode code)
{
    for (const Facts& facts : kModels) {
        if (facts.modelCode == code)
            return &facts;
    }
    return nullptr;
}

const CReaderModel::Facts* CReaderModel::ByIdentity(const QByteArray& identity)
{
    for (const Facts& facts : kModels) {
        // The comparison is exact and covers the whole array, so "QMZT18" followed by a checksum
        // byte matches nothing; callers strip the checksum first.
        if (identity == facts.identity)
            return &facts;
    }
    return nullptr;
}

const CReaderModel::Facts* CReaderModel::ByStoredText(const QString& text)
{
    return ByModelCode(CodeFromText(text));
}

QString CReaderModel::StoredText(ReaderType type)
{
    const Facts* facts = ByReaderType(type);
    // None and unknown types both yield an empty QString.
    return facts ? QString::fromLatin1(facts->storedText) : QString();
}

CReaderModel::ModelCode CReaderModel::CodeFromText(const QString& text)
{
    for (MC code : kRecognitionOrder) {
        // ByModelCode is never null here, since every code in kRecognitionOrder has a row. The
        // test is a substring test and the first hit wins, so "Reader: Kite" gives Kite.
        if (text.contains(QLatin1String(ByModelCode(code)->storedText)))
            return code;
    }
    return MC::None;
}

bool CReaderModel::IsWren(const QString& storedText)
{
    return CodeFromText(storedText) == MC::Wren;
}

bool CReaderModel::IsTern(const QString& storedText)
{
    return CodeFromText(storedText) == MC::Tern;
}

bool CReaderModel::IsFramed(const QString& storedText)
{
    const Facts* facts = ByStoredText(storedText);
    // An unrecognised text gives null and therefore false.
    return facts && facts->framed;
}

bool CReaderModel::IsFramedType(int linkReaderType)
{
    // The int overload goes through ReaderTypeOf, so any value outside 0 to 4 gives false.
    const Facts* facts = ByReaderType(linkReaderType);
    return facts && facts->framed;
}

bool CReaderModel::IsPlainType(int linkReaderType)
{
    const Facts* facts = ByReaderType(linkReaderType);
    // An unknown type is neither framed nor plain, so this is not simply the negation of
    // IsFramedType.
    return facts && !facts->framed;
}
