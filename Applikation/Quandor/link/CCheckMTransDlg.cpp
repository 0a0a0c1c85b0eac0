/*
 * A modal dialog that asks the user to choose between two given strings, shown as two radio
 * buttons, each labelled with a language text followed by its string. The constructor builds the
 * group, the buttons and the OK/Cancel column through CDialogFrame and the language handler. OK
 * copies the checked button's string into m_strChosen before accepting. Cancel rejects and leaves
 * m_strChosen as it was.
 */
#include "CCheckMTransDlg.h"

#include "CDialogFrame.h"
#include "CLanguageHandler.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned int kTitleText = 209;
constexpr unsigned int kGroupText = 210;
constexpr unsigned int kFromReaderText = 211;
constexpr unsigned int kFromDatabaseText = 212;
constexpr unsigned int kCancelText = 166;

// Dialog 183 measures 209 by 81 dialog units.
constexpr int kWidth = 209;
constexpr int kHeight = 81;

} // namespace

CCheckMTransDlg::CCheckMTransDlg(const QString& fromReader, const QString& fromDatabase,
                                 CLanguageHandler* language, QWidget* parent)
    : QDialog(parent)
    , m_strFromReader(fromReader)
    , m_strFromDatabase(fromDatabase)
    , m_pLanguage(language)
    , m_pGroup(new QGroupBox(this))
    , m_pFromReader(new QRadioButton(m_pGroup))
    , m_pFromDatabase(new QRadioButton(m_pGroup))
    , m_pOk(new QPushButton(QStringLiteral("&OK"), this))
    , m_pCancel(new QPushButton(this))
{
    CDialogFrame::Setup(*this, QStringLiteral("183"), m_pLanguage->GetLangItem(kTitleText));

    m_pGroup->setObjectName(QString::number(IDC_GROUP));
    m_pGroup->setTitle(m_pLanguage->GetLangItem(kGroupText));
    m_pFromReader->setObjectName(QString::number(IDC_FROM_READER));
    m_pFromReader->setText(m_pLanguage->GetLangItem(kFromReaderText) + m_strFromReader);
    m_pFromDatabase->setObjectName(QString::number(IDC_FROM_DATABASE));
    m_pFromDatabase->setText(m_pLanguage->GetLangItem(kFromDatabaseText) + m_strFromDatabase);
    // The button group, parented to the dialog, makes the two radio buttons exclusive, so with the
    // reader button checked at the start, one of them is checked whenever OK is pressed.
    auto* choices = new QButtonGroup(this);
    choices->addButton(m_pFromReader);
    choices->addButton(m_pFromDatabase);
    m_pFromReader->setChecked(true);

    auto* groupLayout = new QVBoxLayout(m_pGroup);
    groupLayout->addWidget(m_pFromReader);
    groupLayout->addWidget(m_pFromDatabase);

    auto* layout = new QHBoxLayout(this);
    // Stretch factor 1 gives the group all extra width while the OK/Cancel column keeps its own
    // size.
    layout->addWidget(m_pGroup, 1);
    layout->addLayout(CDialogFrame::OkCancelColumn(m_pOk, m_pCancel, m_pLanguage->GetLangItem(kCancelText)));
    CDialogFrame::Resize(*this, kWidth, kHeight);

    connect(m_pOk, &QPushButton::clicked, this, &CCheckMTransDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CCheckMTransDlg::OnOK()
{
    // Only the reader button is tested, so any state where it is unchecked yields the database
    // string.
    m_strChosen = m_pFromReader->isChecked() ? m_strFromReader : m_strFromDatabase;
    accept();
}
