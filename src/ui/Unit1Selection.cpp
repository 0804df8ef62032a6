// The recipient selection of the main window: the names list, the ticks, the groups list, direct
// ID entry, the name search and the mode indicators.
#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/datamod.h"
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "engine/serviceTable.h"
#include "platform/operatorDialogs.h"
#include "settings/settings.h"
#include "ui/Unit1.h"
#include "ui/nameSearch.h"
#include "ui/results.h"
#include "ui/toolkit/checkListBox.h"
#include "ui/toolkit/modalRunner.h"
#include "ui/toolkit/typingLimit.h"
#include "ui/viewContact.h"
#include "ui/windowStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

RecipientSelection TForm1::currentSelection(bool fromSendButton) const {
    RecipientSelection s;
    s.groupMode = !groupSelectingLabel->isHidden();
    if (QListWidgetItem* item = groupsListBox->currentItem(); item != nullptr && item->isSelected()) {
        s.highlightedGroup = groupNumberOfEntry(item->text());
    }
    for (int row : namesListbox->Items().itemsIn(Qt::Checked)) {
        s.tickedNames.append(namesListbox->Items().item(row));
    }
    s.toMarker = toNameLabel->text();
    s.idField = toIdedit->text();
    s.message = messageMemo->toPlainText();
    s.fromSendButton = fromSendButton;
    return s;
}

// Shows the text in the ID field but locks it with a silver background; only editIdButtonClick
// enables the field again for typing.
void TForm1::setIdFieldForDisplay(const QString& text) {
    showWhole(*toIdedit, text);
    toIdedit->setEnabled(false);
    setBackground(*toIdedit, silver);
}

// With no table or an inactive one the list is emptied rather than kept. Index -1 leaves no name
// picked, so a restart never carries a stale pick.
void TForm1::fillNamesListBox() {
    // Only the names are needed here: reading whole records would convert thirteen more fields per
    // contact at every start.
    QStringList names;
    if (m_contactsTable && m_contactsTable->Active()) {
        // A table put in place by a rename since it was opened is the one to show.
        m_contactsTable->dataModule().reopenIfReplaced();
        names = m_contactsTable->viewNames();
    }
    namesListbox->Items().setItems(std::move(names));
    namesListbox->setItemIndex(-1);
}

// Reloads the names but keeps the ticks and the pick by name, not by row. If "Bob" was picked at
// row 3 and a new name sorts before him, he is picked again at row 4. A ticked or picked name that
// is gone from the new list simply loses its tick or pick.
void TForm1::refreshNamesListBox() {
    if (!m_contactsTable || !m_contactsTable->Active()) {
        return;
    }
    QStringList ticked;
    for (int i = 0; i < namesListbox->count(); ++i) {
        if (namesListbox->state(i) == Qt::Checked) {
            ticked.append(namesListbox->Items().item(i));
        }
    }
    const int picked = namesListbox->ItemIndex();
    const QString pickedName = picked >= 0 ? namesListbox->Items().item(picked) : QString();
    namesListbox->Items().setItems(m_contactsTable->viewNames());
    int pickedAgain = -1;
    for (int i = 0; i < namesListbox->count(); ++i) {
        const QString& name = namesListbox->Items().item(i);
        if (ticked.contains(name)) {
            namesListbox->Items().storeState(i, Qt::Checked);
        }
        // The empty check keeps an empty name in the list from being picked when nothing was
        // picked before.
        if (!pickedName.isEmpty() && name == pickedName) {
            pickedAgain = i;
        }
    }
    namesListbox->setItemIndex(pickedAgain);
}

// Only named groups get an entry, so a row number is not a group number. Group 3 named "Night"
// shows as "G3: Night", and the number is read back from that text.
void TForm1::fillGroupslistbox() {
    groupsListBox->clear();
    for (int n = 1; n <= groupCount; ++n) {
        if (!m_settings.groupNames[n].isEmpty()) {
            groupsListBox->addItem(u"G"_s + QString::number(n) + u": "_s + m_settings.groupNames[n]);
        }
    }
    // Neither current nor selected, so currentSelection finds no highlighted group until the
    // operator clicks one.
    groupsListBox->setCurrentRow(-1);
    groupsListBox->clearSelection();
}

// Picks a single recipient by name, unless any name is ticked. Leaves group and names modes and
// fills in the name and the contact's ID. A name that the lookup no longer finds changes nothing.
void TForm1::namesListboxClick() {
    if (namesListbox->stateCount(Qt::Checked) > 0) {
        return; // ticks take priority over a pick
    }
    const int row = namesListbox->ItemIndex();
    if (row < 0) {
        return;
    }
    const QString name = namesListbox->Items().item(row);
    LookedUpContact found;
    if (!lookupContact(name, found)) {
        return;
    }
    NamesSelectingPanel->hide();
    groupSelectingLabel->hide();
    groupsListBox->clearSelection();
    groupsListBox->setCurrentRow(-1);
    // Locks the field first, then fills it with the ID, so the picked ID shows but cannot be typed
    // over.
    setIdFieldForDisplay(QString());
    if (m_windows.sendingMemoForm != nullptr) {
        m_windows.sendingMemoForm->hide();
    }
    toNameLabel->setText(name);
    showWhole(*toIdedit, found.id);
    toIdedit->setCursorPosition(0); // a long ID shows its first digits
    arrowlabel->show();
    // The arrow label is shown together with a countdown value of 2.
    m_arrowCountdown = 2;
}

// The row and the old state are unused; only the new state decides. Any tick switches to names
// mode and drops any group highlight.
void TForm1::namesListboxStateChange(int, Qt::CheckState, Qt::CheckState newState) {
    if (newState != Qt::Checked) {
        return; // unticking never changes the indicators by itself
    }
    toNameLabel->setText(u"[selected names]"_s);
    setIdFieldForDisplay(QString());
    NamesSelectingPanel->show();
    groupSelectingLabel->hide();
    groupsListBox->clearSelection();
    groupsListBox->setCurrentRow(-1);
}

// Opens the contact view for the picked name, placed 150 by 50 pixels from this window's position.
// The service line reads like "3  [name]". It stays blank when the contact's number is not in the
// service table.
void TForm1::namesListboxDblClick() {
    const int row = namesListbox->ItemIndex();
    if (row < 0 || m_windows.viewContactForm == nullptr) {
        return;
    }
    TviewContactForm& view = *m_windows.viewContactForm;
    const QString name = namesListbox->Items().item(row);
    LookedUpContact found;
    // A name that is no longer found shows empty lines rather than the previous contact's values.
    QString id;
    QString service;
    if (lookupContact(name, found)) {
        id = found.id;
        if (ServiceTable::contains(found.serviceNumber)) {
            service = QString::number(found.serviceNumber) + u"  ["_s +
                      m_engine->serviceTable()[found.serviceNumber].name + u']';
        }
    }
    view.showContact(name, id, service);
    view.move(pos() + QPoint(150, 50));
    m_modal.showModal(view);
}

void TForm1::checkAllButtonClick() {
    for (int i = 0; i < namesListbox->count(); ++i) {
        namesListbox->setState(i, Qt::Checked);
    }
    // One call with row -1 switches the indicators once for all rows; the handler never reads the
    // row.
    namesListboxStateChange(-1, Qt::Unchecked, Qt::Checked);
}

// Clears every tick. Outside group mode it also clears the name, the ID and the names panel.
// groupsListBoxClick calls this before it turns group mode on.
void TForm1::uncheckAllButtonClick() {
    for (int i = 0; i < namesListbox->count(); ++i) {
        namesListbox->setState(i, Qt::Unchecked);
    }
    if (!groupSelectingLabel->isHidden()) {
        return; // group mode stays
    }
    toNameLabel->clear();
    setIdFieldForDisplay(QString());
    NamesSelectingPanel->hide();
}

// Sends to a whole group. A clicked entry whose text gives a number outside 1..groupCount is
// ignored.
void TForm1::groupsListBoxClick() {
    QListWidgetItem* item = groupsListBox->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    const int group = groupNumberOfEntry(item->text());
    if (group < 1 || group > groupCount) {
        return;
    }
    uncheckAllButtonClick();
    if (m_windows.sendingMemoForm != nullptr && m_windows.sendingMemoForm->isVisible()) {
        m_windows.sendingMemoForm->hide();
    }
    groupSelectingLabel->show();
    NamesSelectingPanel->hide();
    namesListbox->setItemIndex(-1);
    toNameLabel->setText(u"[Group "_s + QString::number(group) + u']');
    setIdFieldForDisplay(QString());
}

// Switches to direct ID entry. The ID field is enabled with the normal background, emptied and
// focused, and the marker text in toNameLabel tells currentSelection the ID was typed.
void TForm1::editIdButtonClick() {
    uncheckAllButtonClick();
    NamesSelectingPanel->hide();
    namesListbox->setItemIndex(-1);
    groupSelectingLabel->hide();
    toNameLabel->setText(directIdEntryMarker);
    toIdedit->setEnabled(true);
    setBackground(*toIdedit, palette().color(QPalette::Base));
    showWhole(*toIdedit, QString());
    toIdedit->setFocus();
}

// Moves the pick to the name the search text leads to, starting from the current pick. A negative
// result leaves the pick where it was.
void TForm1::typeNameeditChange() {
    const CheckListModel& items = namesListbox->Items();
    const int target = nameSearchWalk(
        items.count(), [&](int i) -> const QString& { return items.item(i); }, namesListbox->ItemIndex(),
        typeNameedit->text(), items.order());
    if (target >= 0) {
        namesListbox->setItemIndex(target);
    }
}

// Returns true for the keys it handles, so the edit never receives them. Up and Down step the pick
// within the list and then act as a click. With nothing picked, Down picks row 0 and Up picks
// nothing.
bool TForm1::typeNameeditKeyDown(int key) {
    const int row = namesListbox->ItemIndex();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        namesListboxClick();
        return true;
    case Qt::Key_Up:
        namesListbox->setFocus();
        if (row > 0) {
            namesListbox->setItemIndex(row - 1);
        }
        namesListboxClick();
        return true;
    case Qt::Key_Down:
        namesListbox->setFocus();
        if (row + 1 < namesListbox->count()) {
            namesListbox->setItemIndex(row + 1);
        }
        namesListboxClick();
        return true;
    default:
        return false;
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == typeNameedit && event->type() == QEvent::KeyPress) {
        bool consumed = false;
        // consumed stays false unless typeNameeditKeyDown returns true, so a key it does not take
        // reaches the edit.
        guarded([&] { consumed = typeNameeditKeyDown(static_cast<QKeyEvent*>(event)->key()); });
        return consumed;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Clears every recipient indicator and the group highlight; the ticks in the names list are left
// as they are.
void TForm1::resetToNoRecipient() {
    toNameLabel->clear();
    setIdFieldForDisplay(QString());
    NamesSelectingPanel->hide();
    groupSelectingLabel->hide();
    groupsListBox->clearSelection();
    groupsListBox->setCurrentRow(-1);
}

} // namespace corvane
