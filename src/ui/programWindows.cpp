#include "ui/programWindows.h"

#include "contacts/contactsStoreSetting.h"
#include "contacts/postgres/pgContactsTable.h"
#include "engine/pagingEngine.h"
#include "engine/servicesFile.h"
#include "ui/results.h"
#include "ui/toolkit/handlerGuard.h"
#include "ui/windowStyle.h"

#include <QPushButton>

namespace corvane {

// Members are built in declaration order: Form1 (whose creation handler fills the service table
// and reads the settings), then the other windows, then the data module.
namespace {

// The shared contacts the site's setting names, or none for the table beside the program.
SharedContacts sharedContactsFor(const QString& programDirectory, const QString& systemContactsFile) {
    const ContactsStoreSetting setting = contactsStoreSetting(programDirectory, systemContactsFile);
    return setting.shared() ? openSharedContacts(setting) : SharedContacts{};
}

} // namespace

ProgramWindows::ProgramWindows(OperatorDialogs& dialogs, ModalRunner& modal, const QString& programDirectory,
                               const Clock* clock, const QString& systemServicesFile, const QString& systemContactsFile)
    : clock(clock != nullptr ? *clock : systemClock)
    , Form1(settings, dialogs, modal, this->clock)
    , contactsGridForm(settings, Form1.engine().serviceTable(), dialogs)
    , configForm(settings, Form1.engine().serviceTable(), dialogs)
    , AboutForm(&Form1)
    , SendLaterForm(Form1.engine(), this->clock, dialogs)
    , DataModule2(programDirectory, sharedContactsFor(programDirectory, systemContactsFile)) {
    // The program ends when the main window closes, even with the instructions or results beside it.
    for (QWidget* secondary :
         std::initializer_list<QWidget*>{&contactsGridForm, &viewContactForm, &InstructionsForm, &sendingMemoForm,
                                         &configForm, &AboutForm, &SendLaterForm}) {
        secondary->setAttribute(Qt::WA_QuitOnClose, false);
        giveScrollBarHandlesContrast(*secondary);
    }
    giveScrollBarHandlesContrast(Form1);
    configForm.setCheckAllButton(&Form1.selectAllButton());
    contactsGridForm.setDataModule(DataModule2);
    SecondaryWindows windows;
    windows.configForm = &configForm;
    windows.contactsGridForm = &contactsGridForm;
    windows.SendLaterForm = &SendLaterForm;
    windows.viewContactForm = &viewContactForm;
    windows.InstructionsForm = &InstructionsForm;
    windows.sendingMemoForm = &sendingMemoForm;
    windows.AboutForm = &AboutForm;
    Form1.setSecondaryWindows(windows);
    connectGuarded(&sendingMemoForm, &TsendingMemoForm::pageAgainRequested, &Form1, Form1.dialogs(),
                   [this] { Form1.pageAgainThoseNotPaged(); });
    Form1.setDataModule(DataModule2);
    // The shared contacts server away (at the start or later) is said in the status bar.
    DataModule2.setStoreNotices([this](const QString& text) { Form1.setStatusText(text); });
    if (!DataModule2.storeNotice().isEmpty()) {
        Form1.setStatusText(DataModule2.storeNotice());
    }
    watchOtherDesks();
    // A site's services file goes over the built-in table before any window shows it.
    const QString servicesFile = findServicesFile(programDirectory, systemServicesFile);
    if (!servicesFile.isEmpty()) {
        readServicesFile(servicesFile, Form1.engine().serviceTable());
    }
}

void ProgramWindows::watchOtherDesks() {
    try {
        m_watch = DataModule2.watchChanges();
    } catch (const Error& e) {
        Form1.setStatusText(e.text()); // the windows follow other desks once the program is started again
        return;
    }
    if (!m_watch) {
        return;
    }
    // Several changes close together are followed once.
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(followDelayMs);
    QObject::connect(&m_followTimer, &QTimer::timeout, &Form1, [this] {
        // Never a message box for what the operator did not do: a server lost meanwhile is said in
        // the status bar.
        try {
            Form1.refreshNamesListBox();
            contactsGridForm.followOtherDesks();
        } catch (const Error& e) {
            Form1.setStatusText(e.text());
        }
    });
    m_watchNotifier = std::make_unique<QSocketNotifier>(m_watch->socket(), QSocketNotifier::Read);
    QObject::connect(m_watchNotifier.get(), &QSocketNotifier::activated, &Form1, [this] {
        try {
            if (m_watch->takeChanges()) {
                m_followTimer.start();
            }
        } catch (const Error& e) {
            // The server went away: the windows stop following; paging goes on from the copy.
            m_watchNotifier->setEnabled(false);
            Form1.setStatusText(e.text());
        }
    });
}

} // namespace corvane
