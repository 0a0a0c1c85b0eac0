/*
 * A modal dialog for one reader's transponder list, with three lists: the database's transponders
 * assigned to the reader, the list to send, and the entries read from the reader. On first show it
 * posts a message that starts a read conversation. Each conversation runs a CPlainListJob on a
 * CTransferRun while a local event loop waits, with a timer mirroring the job's progress and the
 * dialog disabled. The operator copies rows into the send list. Send writes that list to the
 * reader first in write mode, after marking the reader, and in both modes then stores it with
 * CPlainListStore. Rows show person names, while the transponder number travels in kNumberRole.
 */
#include "CSendWrenDlg.h"

#include "CAppContext.h"
#include "CDialogRunner.h"
#include "CFerrold_Handler.h"
#include "CFontScale.h"
#include "CLanguageHandler.h"
#include "CGridCtrl.h"
#include "CLeserDlg.h"
#include "CPlainListStore.h"
#include "CReaderIdList.h"
#include "CReaderLink.h"
#include "CReaderStore.h"
#include "CShowMessage.h"
#include "CTransferRun.h"
#include "CWrenSettings.h"
#include "CtblLeser.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CWindowMessage.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Language texts.
constexpr unsigned int kCancelText = 144;
constexpr unsigned int kDoneText = 173;
constexpr unsigned int kDatabaseTitle = 174;
constexpr unsigned int kSendTitle = 175;
constexpr unsigned int kReaderTitle = 176;
constexpr unsigned int kWriteText = 177;
constexpr unsigned int kFetchText = 178;
constexpr unsigned int kReadingText = 181;
constexpr unsigned int kListReadText = 182;
constexpr unsigned int kRemoveText = 183;
constexpr unsigned int kWritingText = 184;
constexpr unsigned int kTooManyText = 213;
constexpr unsigned int kReaderUpdatedText = 226;
constexpr unsigned int kWriteAgainText = 363;
constexpr unsigned int kOpenFailedText = 83;
constexpr unsigned int kNotStoredText = 321;
constexpr unsigned int kStaysMarkedText = 376;
constexpr unsigned int kReaderGoneText = 380;
constexpr unsigned int kNotReadText = 381;

// A conversation's end, sent by its run to the dialog.
const int kConversationEnd = QEvent::registerEventType();
// How often the bar follows a conversation.
constexpr int kProgressMs = 50;

// Base dialog size and the minimum list width, both scaled by CFontScale to the current font.
constexpr int kWidth = 393;
constexpr int kHeight = 289;
constexpr int kColumnWidth = 160;

// The lists' order, which is also the order of the reader's entries: by
// the text regardless of case, then by case, then by number, the same in
// every locale (a locale-aware order would write another list to the
// reader on another desktop).
class ListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Example: "anna" and "Anna" tie case-insensitively; the case-sensitive comparison then puts
    // "Anna" first, as 'A' precedes 'a'. Two rows with identical text fall back to their
    // transponder numbers, compared as strings.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const QString a = text(0), b = other.text(0);
        if (const int c = a.compare(b, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = a.compare(b, Qt::CaseSensitive))
            return c < 0;
        return data(0, CSendWrenDlg::kNumberRole).toString()
             < other.data(0, CSendWrenDlg::kNumberRole).toString();
    }
};

} // namespace

// Any mode other than WriteMode becomes FetchMode. The link gets the owner's context only when
// there is an owner, along with the message and delay used for the deferred first read.
CSendWrenDlg::CSendWrenDlg(CLanguageHandler* language, CFerrold_Handler* db, CLeserDlg* owner, int mode,
                           qint32 readerId, QWidget* parent)
    : QDialog(parent)
    , m_link(this, owner ? &owner->Context() : nullptr, language, CWindowMessage::WM_READ_READER_LIST, kReadDelayMs)
    , m_pDb(db)
    , m_pOwner(owner)
    , m_nMode(mode == WriteMode ? WriteMode : FetchMode)
    , m_nReaderId(readerId)
{
    setObjectName(QStringLiteral("CSendWrenDlg"));
    // BuildLayout must come first: FillFromDatabase inserts into m_pDatabase, which BuildLayout
    // creates.
    BuildLayout();
    FillFromDatabase();
}

CSendWrenDlg::~CSendWrenDlg() = default;

// No dialog is opened when the context has no link or another reader dialog already holds it.
void CSendWrenDlg::Run(CLeserDlg& owner, int mode, qint32 readerId)
{
    CAppContext& context = owner.Context();
    if (!context.Link())
        return;
    // One reader conversation at a time.
    if (CWrenDialogLink::Taken(context))
        return;
    CSendWrenDlg dialog(owner.GetLanguage(), owner.GetDBHandler(), &owner, mode, readerId, context.MainWindow());
    CDialogRunner::DoModal(dialog);
}

QTreeWidget* CSendWrenDlg::NewList(unsigned int title, quint32 colorref, int id)
{
    auto* list = new QTreeWidget(this);
    list->setObjectName(QString::number(id));
    list->setColumnCount(1);
    list->setHeaderLabels({m_link.Text(title)});
    list->header()->setDefaultAlignment(Qt::AlignCenter);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The one column fills the list, so its title stays readable.
    list->header()->setStretchLastSection(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The title's width plus 40 pixels of slack. The list is never narrower than the scaled column
    // width.
    const int titleWidth = list->header()->fontMetrics().horizontalAdvance(m_link.Text(title)) + 40;
    list->setMinimumWidth(std::max(CFontScale(this).Width(kColumnWidth), titleWidth));
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    // Colours are stored as 0x00BBGGRR.
    const QColor back(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, back);
    palette.setColor(QPalette::Text, Qt::black);
    list->setPalette(palette);
    return list;
}

void CSendWrenDlg::BuildLayout()
{
    const QString action = m_link.Text(m_nMode == WriteMode ? kWriteText : kFetchText);
    setWindowTitle(action);

    // Each widget's object name is its IDC number, so lists and buttons can be looked up by that
    // name.
    m_pDatabase = NewList(kDatabaseTitle, 0xD2E0FF, IDC_LIST_DATABASE);
    m_pSend = NewList(kSendTitle, 0xE0FFE0, IDC_LIST_SEND);
    m_pReader = NewList(kReaderTitle, 0xD2E0FF, IDC_LIST_READER);

    auto button = [this](const QString& text, int id) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        // Enter closes the dialog; it never presses Send or a copy.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    m_pMoveRight = button(QStringLiteral("->"), IDC_MOVE_RIGHT);
    m_pMoveLeft = button(QStringLiteral("<-"), IDC_MOVE_LEFT);
    m_pRemove = button(m_link.Text(kRemoveText), IDC_REMOVE);
    m_pSendButton = button(action, IDC_SEND);
    m_pCancel = button(m_link.Text(kCancelText), IDC_CANCEL);
    // Send and Remove start disabled; the first Insert into the send list enables them.
    m_pSendButton->setEnabled(false);
    m_pRemove->setEnabled(false);

    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QString::number(IDC_STATUS));
    m_pStatus->setAlignment(Qt::AlignCenter);
    m_pStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_pDatabase, 1);
    lists->addWidget(m_pMoveRight);
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_pSend, 1);
    middle->addWidget(m_pRemove);
    lists->addLayout(middle, 1);
    lists->addWidget(m_pMoveLeft);
    lists->addWidget(m_pReader, 1);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_pStatus);
    groupLayout->addWidget(m_pProgress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pSendButton);
    buttons->addWidget(m_pCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(CFontScale(this).DialogSize(kWidth, kHeight));

    connect(m_pMoveRight, &QPushButton::clicked, this, &CSendWrenDlg::OnMoveRight);
    connect(m_pMoveLeft, &QPushButton::clicked, this, &CSendWrenDlg::OnMoveLeft);
    connect(m_pRemove, &QPushButton::clicked, this, &CSendWrenDlg::OnRemoveSelected);
    connect(m_pSendButton, &QPushButton::clicked, this, &CSendWrenDlg::OnSend);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSendWrenDlg::FillFromDatabase()
{
    if (!m_pDb)
        return;
    CtblPerson* persons = m_pDb->Get_Ptr_To_tblPerson();
    QHash<qint32, QString> personNames;
    // Persons are walked from last to first and insert replaces, so for a person ID present twice
    // the earliest row's name wins.
    for (int i = persons->GetAnz_Person() - 1; i >= 0; --i) {
        const CtblPerson::structPerson* person = persons->Get_Person(i);
        personNames.insert(person->ID_Person, person->Name);
    }
    CtblTransponder* transponders = m_pDb->Get_Ptr_To_tblTransponder();
    // Sorting is off during the inserts, so rows are not re-sorted on each add; one sort follows
    // at the end.
    m_pDatabase->setSortingEnabled(false);
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
        const CtblTransponder::structTransponder* row = transponders->Get_Transponder(i);
        // Only transponders whose reader list holds this reader are shown.
        if (!CReaderIdList(row->Leser_IDS).Holds(m_nReaderId))
            continue;
        // A Person_ID of zero or below counts as no person.
        const auto person = row->Person_ID > 0 ? personNames.constFind(row->Person_ID) : personNames.constEnd();
        // A transponder whose person is gone is shown by its number: hidden,
        // every Send would withdraw it from the reader unseen.
        if (person != personNames.constEnd()) {
            // m_names maps numbers to names, so entries read back from the reader show the same
            // names as the database list.
            m_names.insert(row->TransponderNummer, person.value());
            Insert(m_pDatabase, person.value(), row->TransponderNummer);
        } else {
            Insert(m_pDatabase, row->TransponderNummer, row->TransponderNummer);
        }
    }
    m_pDatabase->setSortingEnabled(true);
    m_pDatabase->sortByColumn(0, Qt::AscendingOrder);
}

void CSendWrenDlg::Insert(QTreeWidget* list, const QString& text, const QString& number)
{
    auto* item = new ListItem;
    item->setText(0, text);
    item->setData(0, kNumberRole, number);
    // The tooltip gives "name (number)" for a named row. A row shown by its number shows just the
    // number.
    item->setToolTip(0, text == number ? text : text + QStringLiteral(" (") + number + u')');
    list->addTopLevelItem(item);
    // Only the send list drives the button state.
    if (list == m_pSend)
        UpdateButtons();
}

void CSendWrenDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FirstShow is true once, so the move and the posted read happen only on the first show. The
    // read then runs from the posted message, not inside showEvent.
    if (m_link.FirstShow()) {
        MoveBeside();
        m_link.PostLater();
    }
}

void CSendWrenDlg::MoveBeside()
{
    // Bottom left on the record view, so the reader list stays in sight.
    QWidget* pane = m_link.Context() ? m_link.Context()->RightPane() : nullptr;
    if (!pane || !pane->isVisible())
        return;
    const QPoint bottomLeft = pane->mapToGlobal(QPoint(0, pane->height()));
    // Puts the dialog's bottom edge on the pane's bottom-left corner, using the frame height so
    // the title bar is counted.
    move(bottomLeft.x(), bottomLeft.y() - frameGeometry().height());
}

bool CSendWrenDlg::event(QEvent* event)
{
    // The link's posted message starts the reader read. kConversationEnd ends the wait loop of a
    // running Converse, and is swallowed when none runs.
    if (m_link.IsMessage(event)) {
        OnReadReaderList();
        return true;
    }
    if (event->type() == kConversationEnd) {
        if (m_pWait)
            m_pWait->quit();
        return true;
    }
    return QDialog::event(event);
}

// While a conversation waits, closing (Cancel, Escape) does nothing, so the dialog cannot go away
// under a run that was given this dialog.
void CSendWrenDlg::reject()
{
    if (!m_pWait)
        QDialog::reject();
}

void CSendWrenDlg::keyPressEvent(QKeyEvent* event)
{
    if (!CWrenDialogLink::CloseOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}

void CSendWrenDlg::SetStatus(const QString& text)
{
    m_pStatus->setText(text);
    // The UI thread is blocked between commands: paint now.
    if (m_pStatus->isVisible())
        m_pStatus->repaint();
}

void CSendWrenDlg::SetProgressRange(int upper)
{
    // The upper bound is at least 1, so an empty list still gives a valid range.
    m_pProgress->setRange(0, std::max(upper, 1));
}

void CSendWrenDlg::SetProgress(int position)
{
    // Clamped, as the job's position may pass a range set earlier.
    m_pProgress->setValue(std::clamp(position, m_pProgress->minimum(), m_pProgress->maximum()));
    if (m_pProgress->isVisible())
        m_pProgress->repaint();
}

// Returns the job's end. Without a reader link it shows a box and returns NoAnswer without
// starting the job. If the run cannot start, it shows a box and returns the job's initial end,
// Stopped.
CPlainListJob::End CSendWrenDlg::Converse(const std::shared_ptr<CPlainListJob>& job)
{
    CReaderLink* link = m_link.ReaderLink();
    if (!link) {
        m_link.ShowBox(CPlainListJob::kNoAnswerText, QMessageBox::Critical);
        return CPlainListJob::End::NoAnswer;
    }
    QEventLoop wait;
    CTransferRun run(*link, m_link.Context(), this);
    CTransferRun::Body body = CTransferJob::BodyFor(job, kConversationEnd, [&wait] { wait.quit(); });
    // Stopped from outside (the program ends): told as every transfer is.
    body.closing = [job, language = m_link.Language()] {
        CTransferRun::Closing closing;
        // Without a language, or for a job that ended Done, the closing is plain. Otherwise it
        // carries the stopped text, and for a write also the note that the reader stays marked.
        if (!language || job->GetEnd() == CPlainListJob::End::Done)
            return closing;
        closing.failure = true;
        closing.text = language->GetLangItem(CTransferRun::kStoppedText);
        if (job->GetKind() == CPlainListJob::Kind::Write)
            closing.text += QStringLiteral("\n") + language->GetLangItem(kStaysMarkedText);
        return closing;
    };
    QTimer progress;
    progress.setInterval(kProgressMs);
    // Every kProgressMs the bar follows the job. Length is nonzero only in a read once 'Y' has
    // answered; Position is the command under way.
    connect(&progress, &QTimer::timeout, this, [this, job] {
        if (job->Length() > 0)
            SetProgressRange(job->Length());
        SetProgress(job->Position());
    });
    // Disabled for the whole conversation, so no button or list can start another one meanwhile.
    setEnabled(false);
    if (run.Start(std::move(body))) {
        // m_pWait is set only while exec runs; event() and reject() use it to tell that a
        // conversation is waiting.
        m_pWait = &wait;
        progress.start();
        wait.exec();
        m_pWait = nullptr;
    } else {
        m_link.ShowBox(CPlainListJob::kNoAnswerText, QMessageBox::Critical);
    }
    setEnabled(true);
    return job->GetEnd();
}

void CSendWrenDlg::OnReadReaderList()
{
    SetStatus(m_link.Text(kReadingText));
    CPlainListJob::Params params;
    params.kind = CPlainListJob::Kind::Read;
    auto job = std::make_shared<CPlainListJob>(params, m_link.Language());
    const CPlainListJob::End end = Converse(job);
    // Entries show by name when m_names knows the number, else by the number. A read that did not
    // end Done has no entries and adds nothing.
    m_pReader->setSortingEnabled(false);
    for (const QString& number : job->Entries())
        Insert(m_pReader, m_names.value(number, number), number);
    m_pReader->setSortingEnabled(true);
    m_pReader->sortByColumn(0, Qt::AscendingOrder);
    SetStatus(EndText(end, kListReadText));
    SetProgress(0);
}

QString CSendWrenDlg::EndText(CPlainListJob::End end, unsigned int doneText) const
{
    switch (end) {
    case CPlainListJob::End::Done: return m_link.Text(doneText);
    case CPlainListJob::End::OutOfStep: return m_link.Text(CTransferRun::kOutOfStepText);
    case CPlainListJob::End::Stopped: return m_link.Text(CTransferRun::kStoppedText);
    case CPlainListJob::End::NoAnswer:
    case CPlainListJob::End::SettingsRefused: break;
    }
    // NoAnswer and SettingsRefused fall through here. After a read the text says the list was not
    // read; after a write it is the no-answer text.
    return m_link.Text(doneText == kListReadText ? kNotReadText : CPlainListJob::kNoAnswerText);
}

void CSendWrenDlg::CopyInto(QTreeWidget* from)
{
    // Seeded from the send list, so a repeated copy adds only new transponders. Selected rows are
    // copied, not moved, and keep their source text.
    QSet<QString> present;
    for (int i = 0; i < m_pSend->topLevelItemCount(); ++i)
        present.insert(m_pSend->topLevelItem(i)->data(0, kNumberRole).toString());
    for (int i = 0; i < from->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = from->topLevelItem(i);
        const QString number = item->data(0, kNumberRole).toString();
        // The same transponder once, whether it shows as a name or a number.
        if (!item->isSelected() || present.contains(number))
            continue;
        present.insert(number);
        Insert(m_pSend, item->text(0), number);
    }
}

void CSendWrenDlg::OnMoveRight()
{
    CopyInto(m_pDatabase);
}

void CSendWrenDlg::OnMoveLeft()
{
    CopyInto(m_pReader);
}

void CSendWrenDlg::OnRemoveSelected()
{
    // The index advances only when nothing was taken, because takeTopLevelItem shifts the later
    // rows up.
    for (int i = 0; i < m_pSend->topLevelItemCount();) {
        if (m_pSend->topLevelItem(i)->isSelected())
            delete m_pSend->takeTopLevelItem(i);
        else
            ++i;
    }
    // One row left cannot be sent until another is added, as ever.
    if (m_pSend->topLevelItemCount() < 2) {
        m_pSendButton->setEnabled(false);
        m_pRemove->setEnabled(false);
    }
}

void CSendWrenDlg::UpdateButtons()
{
    // Any row at all enables both Send and Remove.
    const bool any = m_pSend->topLevelItemCount() > 0;
    m_pSendButton->setEnabled(any);
    m_pRemove->setEnabled(any);
}

QStringList CSendWrenDlg::Numbers(const QTreeWidget* list)
{
    QStringList numbers;
    // A null list yields an empty list.
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        numbers << list->topLevelItem(i)->data(0, kNumberRole).toString();
    return numbers;
}

QStringList CSendWrenDlg::Texts(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

bool CSendWrenDlg::SendToReader(const QStringList& numbers)
{
    // The settings as stored for the reader; a reader gone from the table
    // gets the reader's own defaults.
    CPlainListJob::Params params;
    params.kind = CPlainListJob::Kind::Write;
    params.numbers = numbers;
    // These mode bits are used only when no row carries m_nReaderId. The loop stops at the first
    // row with that ID, whose parameter and switch time replace them.
    params.settings.modeBits = CWrenSettings::kStandalone | CWrenSettings::kMasterActive;
    CtblLeser* readers = m_pDb->Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        const CtblLeser::structLeser* row = readers->Get_Leser(i);
        if (row->ID_Leser == m_nReaderId) {
            params.settings = CWrenSettings::FromParameter(row->Parameter);
            params.switchTime = row->Modus;
            break;
        }
    }
    // Marked before anything goes out, so a write that does not end
    // proven leaves it marked; a reader gone meanwhile gets nothing.
    switch (CReaderStore(*m_pDb).MarkBeforeWrite(m_nReaderId)) {
    case CReaderStore::Result::Written: break;
    case CReaderStore::Result::NotFound: m_link.ShowBox(kReaderGoneText, QMessageBox::Critical); return false;
    default: return false; // the box said why
    }
    // The grid is refreshed so the mark shows before the write starts.
    if (m_pOwner) {
        if (CGridCtrl* grid = m_pOwner->GetGrid())
            grid->Refresh();
    }
    // The range n + 1 matches the job's positions: 1 for 'Z' and i + 1 for entry i. Example: three
    // numbers give a range of 4, with the 'S' commands at 2, 3 and 4.
    SetProgressRange(int(numbers.size()) + 1);
    SetProgress(1);
    SetStatus(m_link.Text(kWritingText));
    const CPlainListJob::End end = Converse(std::make_shared<CPlainListJob>(params, m_link.Language()));
    SetStatus(EndText(end, kDoneText));
    SetProgress(0);
    // Only a stop adds the still-marked note here; other failures show their end text alone.
    if (end == CPlainListJob::End::Stopped)
        SetStatus(m_pStatus->text() + QStringLiteral("\n") + m_link.Text(kStaysMarkedText));
    return end == CPlainListJob::End::Done;
}

void CSendWrenDlg::OnSend()
{
    if (!m_pDb)
        return;
    // The numbers in the list's order, each once.
    QStringList numbers;
    // Example: a send list of A, B, A gives A, B.
    for (const QString& number : Numbers(m_pSend)) {
        if (!numbers.contains(number))
            numbers << number;
    }
    if (m_nMode == WriteMode) {
        // The +1 is the master that the stored length counts, so at most kMaxLength - 1 numbers
        // fit.
        if (numbers.size() + 1 > kMaxLength) {
            m_link.ShowBox(kTooManyText, QMessageBox::Critical);
            return;
        }
        // A write that did not end Done returns here, so the database is not updated for a list
        // the reader may not hold.
        if (!SendToReader(numbers))
            return;
        SetStatus(m_link.Text(kReaderUpdatedText));
    }

    CPlainListStore::Counts counts;
    // In fetch mode this runs without anything going to the reader.
    const CPlainListStore::Result stored = CPlainListStore::Store(*m_pDb, m_nReaderId, numbers, &counts);
    // A refused update leaves the database as it was, and the run says so.
    switch (stored) {
    case CPlainListStore::Result::Stored: SetStatus(m_link.Text(kDoneText)); break;
    case CPlainListStore::Result::OpenFailed: SetStatus(m_link.Text(kOpenFailedText)); break;
    case CPlainListStore::Result::Refused: SetStatus(m_link.Text(kNotStoredText)); break;
    }
    SetProgress(0);
    if (m_pOwner) {
        if (CGridCtrl* grid = m_pOwner->GetGrid())
            grid->Refresh();
    }
    // Only a stored list gets the closing notice. counts.markKept turns it into an error notice
    // that adds the write-again text.
    if (stored != CPlainListStore::Result::Stored)
        return;
    if (counts.markKept)
        SetStatus(m_link.Text(kWriteAgainText));
    CShowMessage notice(counts.markKept ? m_link.Text(kDoneText) + QStringLiteral("\n") + m_link.Text(kWriteAgainText)
                                        : m_link.Text(kDoneText),
                        this, counts.markKept ? CShowMessage::Error : CShowMessage::Done);
    CDialogRunner::DoModal(notice);
}
