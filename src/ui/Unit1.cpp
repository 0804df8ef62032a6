/*
 * Builds the main paging window entirely in code, at fixed positions, and passes what the operator
 * does to the paging engine. The constructor chains the socket's notifications through a guarding
 * wrapper into the engine, and the engine reports back through this window's EngineOutputs,
 * DeferredRequests and ContactDirectory methods. The timer tick, Send, Cancel and posted requests
 * all end in engine calls, while the window keeps only display state and the last job, so that
 * "Page again those not paged" can repeat it. setDataModule must be called before the window is
 * first shown, since FormShow opens the contacts cursor it creates. The secondary windows are
 * optional, and each handler that uses one returns at once when it is absent.
 */
#include "ui/Unit1.h"

#include "contacts/contactsCursor.h"
#include "contacts/contactsStore.h"
#include "contacts/datamod.h"
#include "engine/eventLoopDeferredRequests.h"
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "platform/error.h"
#include "platform/longTimeFormat.h"
#include "platform/operatorDialogs.h"
#include "settings/activityLog.h"
#include "settings/settings.h"
#include "transport/guardedTcpEvents.h"
#include "transport/socketClient.h"
#include "ui/about.h"
#include "ui/config.h"
#include "ui/contactsGridForm.h"
#include "ui/instructions.h"
#include "ui/results.h"
#include "ui/sendLater.h"
#include "ui/toolkit/checkListBox.h"
#include "ui/toolkit/handlerGuard.h"
#include "ui/toolkit/modalRunner.h"
#include "ui/toolkit/pickList.h"
#include "ui/toolkit/typingLimit.h"
#include "ui/windowStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The client area's fixed size. The status bar takes its height from the bottom, and buildMenu
// adds the menu bar's height to the window.
constexpr int clientWidth = 621;
constexpr int clientHeight = 470;
constexpr int statusBarHeight = 22;

// Paints the banner picture: a diagonal gradient, four arcs and the program's name in bold white.
QPixmap decorativePicture() {
    QPixmap picture(269, 55);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 269, 55);
    sky.setColorAt(0, QColor(0x1B, 0x3A, 0x6B));
    sky.setColorAt(1, QColor(0x6F, 0xA8, 0xDC));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
    // Four concentric arcs of radius 10, 20, 30 and 40 around (230, 28). Qt counts angles in
    // sixteenths of a degree, so each spans from -50° to +50° on the right-hand side.
    for (int r = 10; r <= 40; r += 10) {
        painter.drawArc(QRect(230 - r, 28 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(12, 0, 200, 55), Qt::AlignVCenter | Qt::AlignLeft, u"Corvane"_s);
    return picture;
}

} // namespace

// Connected before connectHandlers adds messageMemoChange, so the length is cut on each
// textChanged before the length label is updated.
MessageMemo::MessageMemo(QWidget* parent)
    : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, &MessageMemo::enforceMaxLength);
}

// Ignoring Return and Enter keeps them out of the editor, so no line break is inserted and the key
// goes on to the parent widget.
void MessageMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Typing, pasting or placing a quick message never leaves more than the limit in the editor.
void MessageMemo::enforceMaxLength() {
    const QString text = toPlainText();
    if (text.size() <= maxLength) {
        return;
    }
    // The cursor is clamped to the limit. Example: with the limit N and a paste that leaves N+5
    // characters and the cursor at the end, the cursor ends at position N.
    QTextCursor cursor = textCursor();
    const int position = std::min(cursor.position(), maxLength);
    // Signals are blocked while the text is replaced, so setPlainText does not re-enter this
    // method or fire the other handlers with a half-restored cursor.
    QSignalBlocker blocker(this);
    setPlainText(text.left(maxLength));
    cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    blocker.unblock();
    // One textChanged is sent by hand after unblocking, so the length label and any other listener
    // see the truncated text.
    emit textChanged();
}

// m_clientSocket is made in the initialiser list because the engine wiring below takes a reference
// to it.
TForm1::TForm1(Settings& settings, OperatorDialogs& dialogs, ModalRunner& modal, const Clock& clock)
    : m_settings(settings)
    , m_dialogs(dialogs)
    , m_modal(modal)
    , m_clientSocket(std::make_unique<SocketClient>()) {
    setObjectName(u"Form1"_s);
    // A fixed border with the system menu, minimise and close, and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const LongTimeFormat timeFormat = LongTimeFormat::fromLocale(QLocale::system());
    // The log must exist before the engine, which is given *m_log. The window itself stands in for
    // three of the engine's interfaces.
    m_log = std::make_unique<ActivityLog>(settings, clock, timeFormat);
    m_engine = std::make_unique<PagingEngine>(
        EngineWiring{*m_clientSocket, *this, *this, *this, settings, *m_log, clock, timeFormat, nullptr});
    // Socket notifications reach the engine only through this wrapper, which shows an Error's text
    // in a dialog.
    m_guardedEvents =
        std::make_unique<GuardedTcpEvents>(*m_engine, [this](const Error& e) { m_dialogs.showMessage(e.text()); });
    // The members are destroyed in reverse order, so the wrapper goes before the engine and the
    // socket. The destructor clears this pointer before that happens.
    m_clientSocket->setEvents(m_guardedEvents.get());
    buildElements();
    buildMenu();
    messageMemo->setAccessibleName(u"Message"_s);
    toIdedit->setAccessibleName(u"Pager ID"_s);
    namesListbox->setAccessibleName(u"Contacts list"_s);
    groupsListBox->setAccessibleName(u"Groups"_s);
    // pickButtons is indexed from 1 to quickMessageCount, as the buttons were numbered in
    // buildMessageArea.
    for (int n = 1; n <= quickMessageCount; ++n) {
        pickButtons[n]->setAccessibleName(u"Quick message %1"_s.arg(n));
    }
    nameControlsForScreenReaders(*this);
    // Runs last, once the widgets, the menu and the engine all exist.
    FormCreate();
}

TForm1::~TForm1() {
    // The timer is a child widget and outlives the members, which are destroyed before the
    // QMainWindow base deletes its children. Stopping it first means no tick reaches a destroyed
    // engine.
    Timer1->stop();
    m_clientSocket->setEvents(nullptr);
}

void TForm1::FormCreate() {
    setWindowTitle(u"Corvane    "_s + QString::fromLatin1(companyName) + u"  "_s +
                   QString::fromLatin1(supportTelephone));
    QApplication::setApplicationName(QString::fromUtf16(programTitle));
    // The built-in services are filled in first, then the settings are read, and only then is the
    // address split, in that order.
    fillBuiltinServiceTable(m_engine->serviceTable());
    readSettings(m_settings, m_dialogs);
    splitIPintoParts(m_engine->serviceTable());
    // The "Send Options" menu is built but kept out of the bar. Its future-delivery action stays
    // connected.
    SendOptions1->menuAction()->setVisible(false);
}

void TForm1::buildElements() {
    auto* central = new QWidget(this);
    central->setObjectName(u"clientArea"_s);
    // With a client height of 470 and a status bar of 22, the central area is 621 by 448.
    central->setFixedSize(clientWidth, clientHeight - statusBarHeight);
    setCentralWidget(central);

    buildMessageArea(*central);
    buildRecipientArea(*central);
    chainTabOrder();
    buildStatusBarAndTimer();
    connectHandlers();
}

// The left column: banner, picture, the recipient marker and pager ID, the message with its quick
// messages, Send and Cancel, and the message status.
void TForm1::buildMessageArea(QWidget& area) {
    messagePanel = new QFrame(&area);
    messagePanel->setObjectName(u"messagePanel"_s);
    static_cast<QFrame*>(messagePanel)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    messagePanel->setGeometry(0, 0, clientWidth, 24);
    messageLabel = makeLabel(messagePanel, "messageLabel", u"Hello world!"_s, 2, 3, 100, 18);
    setTextColour(*messageLabel, Qt::blue);
    // adjustSize fits the banner's width to its text, and Timer1Timer uses that width for
    // scrolling.
    messageLabel->adjustSize();

    // The picture is 269 by 55, the same size as the label that shows it.
    Image1 = makeLabel(&area, "Image1", QString(), 8, 30, 269, 55);
    Image1->setPixmap(decorativePicture());

    Label2 = makeLabel(&area, "Label2", u" TO: "_s, 8, 94, 36, 20);
    setBackground(*Label2, Qt::white);
    toNameLabel = makeLabel(&area, "toNameLabel", u"[ ]"_s, 48, 94, 205, 20);
    arrowlabel = makeLabel(&area, "arrowlabel", u" <-- "_s, 256, 94, 36, 20);
    setBackground(*arrowlabel, indicatorYellow);
    setTextColour(*arrowlabel, Qt::black);
    arrowlabel->hide();

    toIdedit = new QLineEdit(&area);
    toIdedit->setObjectName(u"toIdedit"_s);
    toIdedit->setGeometry(48, 118, 140, 22);
    limitTyping(*toIdedit, pagerIdMaxLength);
    // The pager ID field starts disabled, and the palette below keeps its text black rather than
    // greyed.
    toIdedit->setEnabled(false);
    setBackground(*toIdedit, silver);
    // The picked contact's pager ID stays readable in the disabled field.
    QPalette idPalette = toIdedit->palette();
    idPalette.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    toIdedit->setPalette(idPalette);
    editIdButton = makeButton(&area, "editIdButton", u"<-- Direct Entry"_s, 192, 117, 100, 24);

    Label1 = makeLabel(&area, "Label1", u" Message: "_s, 8, 150, 70, 18);
    setBackground(*Label1, Qt::white);
    lengthLabel = makeLabel(&area, "lengthLabel", u"(0)"_s, 182, 150, 110, 18);
    lengthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    messageMemo = new MessageMemo(&area);
    messageMemo->setObjectName(u"messageMemo"_s);
    messageMemo->setGeometry(8, 170, 284, 106);
    messageMemo->setPlainText(u"messageMemo"_s);

    clearButton = makeButton(&area, "clearButton", u"Clear"_s, 8, 282, 58, 24);
    clearButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    // The caption takes the width its text needs at the window's font, and the eight buttons follow it.
    standardMessagesLabel = makeLabel(&area, "standardMessagesLabel", u"Quick-Messages:"_s, 68, 285, 100, 18);
    standardMessagesLabel->setFixedWidth(standardMessagesLabel->fontMetrics().horizontalAdvance(u"Quick-Messages:"_s) +
                                         2);
    // QRect::right() is left + width − 1. Example: with the caption's right edge at 165, button n
    // sits at x = 167 + (n − 1) × 16, each 16 pixels wide with no gap.
    const int firstPick = standardMessagesLabel->geometry().right() + 2;
    for (int n = 1; n <= quickMessageCount; ++n) {
        auto* button = new QPushButton(QString::number(n), &area);
        button->setObjectName(u"pickButton"_s + QString::number(n));
        button->setGeometry(firstPick + (n - 1) * 16, 283, 16, 21);
        pickButtons[n] = button;
        // n is captured by value, so each button passes its own number.
        connectGuarded(button, &QPushButton::clicked, this, m_dialogs, [this, n] { pickButtonClick(n); });
    }

    QFont bold = font();
    bold.setBold(true);
    sendButton = makeButton(&area, "sendButton", u"&Send"_s, 8, 316, 138, 40);
    sendButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    sendButton->setFont(bold);
    cancelSendButton = makeButton(&area, "cancelSendButton", u"&Cancel"_s, 154, 316, 138, 40);
    cancelSendButton->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    cancelSendButton->setFont(bold);

    Label3 = makeLabel(&area, "Label3", u"Message Status:"_s, 8, 368, 108, 18);
    messageStatusLabel = makeLabel(&area, "messageStatusLabel", u"NONE"_s, 118, 368, 170, 18);
}

// The right column: the names list with its selecting controls, the name search and the groups.
void TForm1::buildRecipientArea(QWidget& area) {
    Label4 = makeLabel(&area, "Label4", u"Contacts List:  (click to select)"_s, 308, 30, 204, 16);
    setTextColour(*Label4, captionNavy);
    namesListbox = new CheckListBox(&area);
    namesListbox->setObjectName(u"namesListbox"_s);
    namesListbox->setGeometry(308, 48, 204, 226);
    setBackground(*namesListbox, Qt::white);

    NamesSelectingPanel = new QFrame(&area);
    NamesSelectingPanel->setObjectName(u"NamesSelectingPanel"_s);
    static_cast<QFrame*>(NamesSelectingPanel)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    NamesSelectingPanel->setGeometry(518, 48, 96, 76);
    // The three yellow lines sit at y = 3, 20 and 37, leaving y at 54. "by checking" goes at 56
    // and ends at 72, inside the panel's height of 76.
    int y = 3;
    for (const auto& [name, text] :
         {std::pair{"Label6", u"SELECT"_s}, std::pair{"Label7", u"MULTIPLE"_s}, std::pair{"Label9", u"RECIPIENTS"_s}}) {
        auto* line = makeLabel(NamesSelectingPanel, name, text, 3, y, 90, 16);
        line->setAlignment(Qt::AlignCenter);
        setBackground(*line, indicatorYellow);
        y += 17;
    }
    auto* byChecking = makeLabel(NamesSelectingPanel, "Label10", u"by checking"_s, 3, y + 2, 90, 16);
    byChecking->setAlignment(Qt::AlignCenter);
    NamesSelectingPanel->hide();

    checkAllButton = makeButton(&area, "checkAllButton", u"Select All"_s, 518, 130, 96, 24);
    uncheckAllButton = makeButton(&area, "uncheckAllButton", u"De-select All"_s, 518, 158, 96, 24);
    instructionsButton = makeButton(&area, "instructionsButton", u"Instructions"_s, 518, 186, 96, 24);

    Label8 = makeLabel(&area, "Label8", u"name search:"_s, 308, 282, 80, 18);
    Label8->setFixedWidth(Label8->fontMetrics().horizontalAdvance(u"name search:"_s) + 2);
    typeNameedit = new QLineEdit(&area);
    typeNameedit->setObjectName(u"typeNameedit"_s);
    // The search field stretches from just right of its caption to x = 512, the right edge of both
    // lists (308 + 204).
    const int searchLeft = Label8->geometry().right() + 4;
    typeNameedit->setGeometry(searchLeft, 280, 512 - searchLeft, 22);
    setBackground(*typeNameedit, Qt::white);
    // Events of the search field go first to this window's eventFilter.
    typeNameedit->installEventFilter(this);

    Label5 = makeLabel(&area, "Label5", u"Groups:  (click to select)"_s, 308, 310, 204, 16);
    setTextColour(*Label5, captionNavy);
    groupsListBox = new PickList(&area);
    groupsListBox->setObjectName(u"groupsListBox"_s);
    groupsListBox->setGeometry(308, 328, 204, 114);
    setBackground(*groupsListBox, Qt::white);
    groupSelectingLabel = makeLabel(&area, "groupSelectingLabel", u"GROUP SELECT"_s, 518, 328, 96, 24);
    groupSelectingLabel->setAlignment(Qt::AlignCenter);
    setBackground(*groupSelectingLabel, indicatorYellow);
    groupSelectingLabel->hide();
}

void TForm1::chainTabOrder() {
    // The message comes first: Tab from the window's start reaches the editor, then the left column
    // from top to bottom, then the recipient choosers on the right.
    QList<QWidget*> tabOrder{messageMemo, clearButton};
    for (QPushButton* button : pickButtons) {
        tabOrder.append(button);
    }
    tabOrder.append({sendButton, cancelSendButton, toIdedit, editIdButton, namesListbox, checkAllButton,
                     uncheckAllButton, instructionsButton, typeNameedit, groupsListBox});
    // Each call links one widget to the next, giving a single chain from the editor to the groups
    // list.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}

void TForm1::buildStatusBarAndTimer() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(statusBarHeight);
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    // At 333 ms the timer fires about three times a second. Each tick counts down the arrow, calls
    // the engine and scrolls the banner.
    Timer1->setInterval(333);
    connectGuarded(Timer1, &QTimer::timeout, this, m_dialogs, [this] { Timer1Timer(); });
    Timer1->start();
}

void TForm1::connectHandlers() {
    connectGuarded(messageMemo, &QPlainTextEdit::textChanged, this, m_dialogs, [this] { messageMemoChange(); });
    connectGuarded(clearButton, &QPushButton::clicked, this, m_dialogs, [this] { clearButtonClick(); });
    connectGuarded(sendButton, &QPushButton::clicked, this, m_dialogs, [this] { sendButtonClick(true); });
    connectGuarded(cancelSendButton, &QPushButton::clicked, this, m_dialogs, [this] { cancelSendButtonClick(); });
    connectGuarded(instructionsButton, &QPushButton::clicked, this, m_dialogs, [this] { instructionsButtonClick(); });
    connectGuarded(editIdButton, &QPushButton::clicked, this, m_dialogs, [this] { editIdButtonClick(); });
    connectGuarded(checkAllButton, &QPushButton::clicked, this, m_dialogs, [this] { checkAllButtonClick(); });
    connectGuarded(uncheckAllButton, &QPushButton::clicked, this, m_dialogs, [this] { uncheckAllButtonClick(); });
    connectGuarded(namesListbox, &CheckListBox::clicked, this, m_dialogs, [this] { namesListboxClick(); });
    connectGuarded(namesListbox, &CheckListBox::doubleClicked, this, m_dialogs, [this] { namesListboxDblClick(); });
    connectGuarded(namesListbox, &CheckListBox::stateChanged, this, m_dialogs,
                   [this](int index, Qt::CheckState oldState, Qt::CheckState newState) {
                       namesListboxStateChange(index, oldState, newState);
                   });
    connectGuarded(groupsListBox, &QListWidget::itemClicked, this, m_dialogs, [this] { groupsListBoxClick(); });
    // A keyboard move of the highlight (arrows, Home/End, page keys, a typed letter) picks the group
    // it lands on, as a click does: the marker, the indicators and Send must name the same group.
    // Moves made from code clear the highlight, which picks nothing.
    connectGuarded(groupsListBox, &QListWidget::currentRowChanged, this, m_dialogs, [this] { groupsListBoxClick(); });
    // textEdited fires only for the operator's typing, not for setText from code, so filling the
    // field from code starts no search.
    connectGuarded(typeNameedit, &QLineEdit::textEdited, this, m_dialogs, [this] { typeNameeditChange(); });
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(u"File"_s);
    file->setObjectName(u"File1"_s);
    Exit1 = file->addAction(u"Exit"_s);
    Exit1->setObjectName(u"Exit1"_s);
    // Exit closes the window directly, without the guard that wraps the other handlers.
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    Configure1 = bar->addAction(u"Configure"_s);
    Configure1->setObjectName(u"Configure1"_s);
    connectGuarded(Configure1, &QAction::triggered, this, m_dialogs, [this] { Configure1Click(); });
    Data1 = bar->addAction(u"Contacts"_s);
    Data1->setObjectName(u"Data1"_s);
    connectGuarded(Data1, &QAction::triggered, this, m_dialogs, [this] { ContactsDatabase1Click(); });
    SendOptions1 = bar->addMenu(u"Send Options"_s);
    SendOptions1->setObjectName(u"SendOptions1"_s);
    SendOptions1->setEnabled(false);
    SendFutureDelivery1 = SendOptions1->addAction(u"Send, Future Delivery"_s);
    SendFutureDelivery1->setObjectName(u"SendFutureDelivery1"_s);
    connectGuarded(SendFutureDelivery1, &QAction::triggered, this, m_dialogs, [this] { sendLaterButtonClick(); });
    About1 = bar->addAction(u"About"_s);
    About1->setObjectName(u"About1"_s);
    connectGuarded(About1, &QAction::triggered, this, m_dialogs, [this] { About1Click(); });
    // Set after the menu bar has its actions, so its size hint gives the final height added to the
    // client area.
    setFixedSize(clientWidth, clientHeight + bar->sizeHint().height());
    move(327, 262);
}

QWidget& TForm1::selectAllButton() {
    return *checkAllButton;
}

// The cursor is made from the data module, and the directory is then asked of the module for that
// cursor. The contact methods at the end rely on both.
void TForm1::setDataModule(TDataModule2& dataModule) {
    m_contactsTable = std::make_unique<contactsCursor>(dataModule);
    m_store = dataModule.directoryFor(*m_contactsTable);
}

void TForm1::guarded(const std::function<void()>& handler) {
    runGuarded(m_dialogs, handler);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_shown makes FormShow run on the first show only, not each time the window is shown again,
    // as after being minimised.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Runs once, when the event loop first shows the window. A failing step is reported with its own
// text and the steps after it are skipped; the window still opens.
void TForm1::FormShow() {
    guarded([&] {
        checkAllButton->setVisible(!m_settings.hideCheckAllButton);
        if (m_windows.configForm != nullptr) {
            m_windows.configForm->hideServicesPage();
        }
        if (m_windows.contactsGridForm != nullptr) {
            m_windows.contactsGridForm->hidePassword();
        }
        messageMemo->clear();
        setBanner(QString());
        // A window shown before setDataModule stops here with this message. The lists stay empty
        // and no send job is prepared.
        if (!m_contactsTable) {
            throw Error(u"The contacts table is not available"_s);
        }
        m_contactsTable->Open();
        m_contactsTable->First();
        // The data module's folder was set when it was created; the import reads "names.txt" from
        // the working directory. An import that fails is said and the window still gets its lists.
        guarded([&] { importNamesFile(*m_contactsTable, m_contactsTable->dataModule(), m_dialogs); });
        // The lists are filled after the import, so they include the imported names.
        // prepareSendJob follows once they exist.
        fillNamesListBox();
        fillGroupslistbox();
        m_engine->prepareSendJob();
        typeNameedit->setFocus();
    });
}

void TForm1::sendButtonClick(bool fromSendButton) {
    startSend(currentSelection(fromSendButton));
}

void TForm1::startSend(const RecipientSelection& selection) {
    if (!m_engine->isIdle()) {
        return; // the Send of a running job does nothing; what it knows of the job stays
    }
    // The job record is reset before the engine starts, so the outcomes reported for this job
    // collect in an empty list.
    m_lastJob = {selection.message, QString(), {}};
    m_engine->sendButtonClick(selection);
    // Read after the engine's sendButtonClick, so the record keeps the hold value the engine has
    // once the send is under way.
    m_lastJob.hold = m_engine->holdValue();
}

void TForm1::pageAgainThoseNotPaged() {
    if (!m_engine->isIdle() || m_lastJob.notPaged.isEmpty()) {
        return;
    }
    // The same message goes to the names left over from the last job, as ticked names.
    RecipientSelection again = RecipientSelection::ofTickedNames(m_lastJob.notPaged, m_lastJob.message);
    again.fromSendButton = false; // the same delivery time as before
    // The earlier hold is put back before startSend, which reads it back into the new job record.
    m_engine->setHoldValue(m_lastJob.hold);
    startSend(again);
}

void TForm1::cancelSendButtonClick() {
    m_engine->cancelSendButtonClick();
}

void TForm1::Timer1Timer() {
    // The arrow is hidden once its countdown reaches zero or below. Nothing in this file starts
    // the countdown.
    if (!arrowlabel->isHidden()) {
        if (--m_arrowCountdown <= 0) {
            arrowlabel->hide();
        }
    }
    m_engine->Timer1Timer();
    // The banner moves 4 pixels right per tick until its right end is no longer inside the panel,
    // then it jumps back to x = 2. Example: a width of 100 in a panel of 621 moves from 518 to
    // 522, and on the next tick (622 ≥ 621) returns to 2.
    if (!messageLabel->text().isEmpty()) {
        if (messageLabel->x() + messageLabel->width() < messagePanel->width()) {
            messageLabel->move(messageLabel->x() + 4, messageLabel->y());
        } else {
            messageLabel->move(2, messageLabel->y());
        }
    }
}

void TForm1::messageMemoChange() {
    // Example: 12 characters in the editor give "(12 chars.)".
    lengthLabel->setText(u"("_s + QString::number(messageMemo->toPlainText().size()) + u" chars.)"_s);
}

void TForm1::clearButtonClick() {
    messageMemo->clear();
    messageMemoChange();
}

void TForm1::pickButtonClick(int n) {
    const QString& message = m_settings.quickMessages[n];
    // An empty quick message leaves the editor as it is. A non-empty one replaces the text, which
    // still passes through the length limit.
    if (!message.isEmpty()) {
        messageMemo->setPlainText(message);
    }
}

void TForm1::instructionsButtonClick() {
    if (m_windows.InstructionsForm == nullptr) {
        return;
    }
    // Placed beside the main window as the other windows are, not where a window manager (or none)
    // would put it; once open it stays where the operator moved it.
    if (!m_windows.InstructionsForm->isVisible()) {
        m_windows.InstructionsForm->move(pos() + QPoint(50, 50));
    }
    m_windows.InstructionsForm->show();
    m_windows.InstructionsForm->raise();
    m_windows.InstructionsForm->activateWindow();
}

void TForm1::About1Click() {
    if (m_windows.AboutForm == nullptr) {
        return;
    }
    // The version comes from CORVANE_VERSION, fixed when the program is built.
    m_windows.AboutForm->versionLabel->setText(u"Version: "_s + QStringLiteral(CORVANE_VERSION));
    m_modal.showModal(*m_windows.AboutForm);
}

void TForm1::Configure1Click() {
    if (m_windows.configForm == nullptr) {
        return;
    }
    m_windows.configForm->move(pos() + QPoint(20, 20));
    m_modal.showModal(*m_windows.configForm);
    // The groups list is read again after the dialog closes, so it shows whatever the
    // configuration left.
    fillGroupslistbox();
}

// A table that cannot be opened stops here with its message: the window does not open.
void TForm1::ContactsDatabase1Click() {
    if (m_windows.contactsGridForm == nullptr) {
        return;
    }
    m_windows.contactsGridForm->move(pos() + QPoint(20, 20));
    m_windows.contactsGridForm->FormShow();
    m_modal.showModal(*m_windows.contactsGridForm);
    // After the contacts window closes, the names list is refilled and the chosen recipient
    // cleared, since the names it pointed to may have changed.
    fillNamesListBox();
    resetToNoRecipient();
}

void TForm1::sendLaterButtonClick() {
    if (m_windows.SendLaterForm == nullptr) {
        return;
    }
    m_windows.SendLaterForm->move(pos() + QPoint(150, 50));
    m_modal.showModal(*m_windows.SendLaterForm);
    // Only a hold value of exactly 12 characters goes on to a send. Any other length ends here
    // with nothing sent.
    if (m_engine->holdValue().size() != 12) {
        return;
    }
    if (!m_engine->isIdle()) {
        // The running job reads the hold value at its next transaction; it must not pick this one up.
        m_engine->setHoldValue(QString());
        m_dialogs.showMessage(u"A send is in progress. The message was not sent; send it again when the "
                              u"current send has finished."_s);
        return;
    }
    // false keeps the delivery time just chosen in the dialog.
    sendButtonClick(false);
}

void TForm1::setStatusText(const QString& text) {
    StatusBar1->showMessage(text);
}

void TForm1::setPhaseWord(const QString& word) {
    messageStatusLabel->setText(word);
}

void TForm1::clearResults() {
    // When the results window is absent, result lines are dropped.
    if (m_windows.sendingMemoForm != nullptr) {
        m_windows.sendingMemoForm->clearLines();
    }
}

void TForm1::appendResult(const QString& line) {
    if (m_windows.sendingMemoForm != nullptr) {
        m_windows.sendingMemoForm->appendLine(line);
    }
}

void TForm1::showResults() {
    if (m_windows.sendingMemoForm != nullptr) {
        // The window is placed beside the main window only when it is not already showing, so one
        // the operator moved stays where it is.
        if (!m_windows.sendingMemoForm->isVisible()) {
            m_windows.sendingMemoForm->move(pos() + QPoint(150, 50));
        }
        m_windows.sendingMemoForm->show();
    }
}

// The desktop names the recipients it queued and did not page in the results list (the engine
// writes those lines); one it left out at Send is not in the tally and gets no line, as before.
// Every one not paged is kept for "Page again those not paged".
void TForm1::recipientOutcome(const RecipientOutcome& outcome) {
    // The contains check keeps a name that is reported more than once to a single entry.
    if (!outcome.paged && !m_lastJob.notPaged.contains(outcome.name)) {
        m_lastJob.notPaged.append(outcome.name);
    }
}

// The operator asked for a later delivery; a page that goes out at once must not pass unsaid.
void TForm1::holdRefused(const QString& serviceName, const QString& reply) {
    setStatusText(u"Warning: "_s + serviceName + u" did not accept the delivery time ("_s + reply +
                  u"); paged at once"_s);
}

void TForm1::jobEnded(const JobReport& report) {
    if (m_windows.sendingMemoForm != nullptr) {
        // "Page again" is offered only for a job with more than one recipient and with at least
        // one name not paged.
        m_windows.sendingMemoForm->offerPageAgain(report.multiRecipient && !m_lastJob.notPaged.isEmpty());
    }
    // Emitted after the results window has been updated, so anything waiting on the signal sees
    // the final state.
    emit sendFinished(report);
}

void TForm1::setBanner(const QString& text) {
    messageLabel->setText(text);
    messageLabel->adjustSize();
}

void TForm1::postGotDisconnect() {
    // Posted rather than run at once, so the request is handled from the event loop after the
    // current handler returns. customEvent then runs it.
    postDeferredRequest(*this, DeferredRequest::gotDisconnect);
}

void TForm1::postTryAlt() {
    postDeferredRequest(*this, DeferredRequest::tryAlt);
}

// The status bar holds what the program says (an engine's error stays until the next one); the
// menu's empty status tips, sent as the pointer passes over it, would wipe it.
bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::customEvent(QEvent* event) {
    // Each posted request goes to the engine inside the guard, so an Error it throws is shown
    // rather than leaving the event loop.
    guarded([&] { runDeferredRequest(*event, *m_engine); });
}

bool TForm1::lookupContact(const QString& name, LookedUpContact& found) {
    // m_store is set only in setDataModule, together with the cursor, so checking it first makes
    // the cursor safe to dereference. Before the data module exists, or while the cursor is
    // closed, the result is false.
    return m_store && m_contactsTable->Active() && m_store->lookupContact(name, found);
}

void TForm1::readAllContacts(const std::function<void(const contactRecordType&)>& visit) {
    // In the same cases the visitor is never called.
    if (m_store && m_contactsTable->Active()) {
        m_store->readAllContacts(visit);
    }
}

void TForm1::readGroupMembers(int group, const std::function<void(const contactRecordType&)>& visit) {
    if (m_store && m_contactsTable->Active()) {
        m_store->readGroupMembers(group, visit);
    }
}

} // namespace corvane
