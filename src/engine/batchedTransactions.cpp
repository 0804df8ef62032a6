// Transactions of several pagers, and pipelined transactions, for a job with several recipients on
// a service that asks for them. One transaction per chunk of the message: the service's own command
// and PAGE for every pager of the transaction (HOLD before the first PAGE), then one MESS and one
// SEND. Without pipelining each command waits for the reply to the one before; with it, the lines
// of a transaction go out in one write and the replies are matched to them in order. A transaction
// ends whole before the next one is sent, so the conversation never runs ahead of its replies by
// more than one transaction, and every recipient's outcome comes from the replies to its own PAGE
// and to the transaction's MESS and SEND.
#include "engine/engineOutputs.h"
#include "engine/messageChunks.h"
#include "engine/pagingEngine.h"
#include "engine/snppCommands.h"
#include "engine/snppReplies.h"
#include "platform/error.h"

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

// Takes up to the service's number of pagers off the queue for one transaction. Names passed over
// (gone from the contacts, the table busy, no pager ID) travel with it to be reported in their
// place, so that the results and the log stay in the queue's order.
bool PagingEngine::startNextTransaction(bool showResults) {
    const serviceRecordType& service = currentServiceRecord();
    QStringList& queue = m_job.recipientLists[m_job.currentService];
    while (!queue.isEmpty()) {
        m_job.transaction.clear();
        int pagers = 0;
        while (!queue.isEmpty() && pagers < service.pagersPerTransaction) {
            TransactionPager pager;
            pager.name = queue.takeFirst();
            LookedUpContact contact;
            bool found = false;
            try {
                found = m_contacts.lookupContact(pager.name, contact);
                if (!found) {
                    pager.refusal = u"no longer in the contacts table"_s;
                } else if (!isPagerId(contact.id)) {
                    pager.refusal = notAPagerIdReason(contact.id);
                }
            } catch (const Error& e) {
                pager.refusal = e.text();
            }
            if (found) {
                pager.pagerId = contact.id;
                pager.pagerPassword = contact.password;
            }
            pager.passedOver = !pager.refusal.isEmpty();
            pagers += pager.passedOver ? 0 : 1;
            m_job.transaction.append(pager);
        }
        if (pagers == 0) {
            reportTransaction(QString());
            continue;
        }
        m_holdRefused = false;
        SetMessageIndex(m_job, service);
        if (showResults) {
            m_outputs.showResults();
        }
        beginTransactionChunk();
        return true;
    }
    return false;
}

bool PagingEngine::transactionHasPagers() const {
    return std::any_of(m_job.transaction.begin(), m_job.transaction.end(),
                       [](const TransactionPager& p) { return p.refusal.isEmpty(); });
}

// One chunk's transaction for the pagers of the transaction that nothing has refused yet.
void PagingEngine::beginTransactionChunk() {
    const serviceRecordType& service = currentServiceRecord();
    m_transactionTaken = false;
    m_chunkSent = false;
    m_unsent.clear();
    m_owed.clear();
    bool first = true;
    for (int i = 0; i < m_job.transaction.size(); ++i) {
        const TransactionPager& pager = m_job.transaction[i];
        if (!pager.refusal.isEmpty()) {
            continue;
        }
        if (!service.beforePage.isEmpty()) {
            m_unsent.push_back({Step::BeforePage, i, commandArgument(service.beforePage) + u"\r\n"_s});
        }
        if (std::exchange(first, false) && m_job.holdValue.size() == 12) {
            m_unsent.push_back({Step::Hold, -1, holdLine(m_job.holdValue)});
        }
        m_unsent.push_back({Step::Page, i, pageLine(pager.pagerId, pager.pagerPassword)});
    }
    m_unsent.push_back({Step::Mess, -1, takeNextMessLine(m_job, service)});
    m_unsent.push_back({Step::Send, -1, sendLine()});
    m_job.state = EngineState::TransactionSent;
    if (!service.pipelining) {
        sendNextTransactionCommand();
        return;
    }
    QString lines;
    for (TransactionCommand& command : m_unsent) {
        lines += command.line;
        m_owed.push_back(std::move(command));
    }
    m_unsent.clear();
    send(lines);
}

void PagingEngine::sendNextTransactionCommand() {
    TransactionCommand command = std::move(m_unsent.front());
    m_unsent.pop_front();
    const QString line = command.line;
    m_owed.push_back(std::move(command));
    send(line);
}

void PagingEngine::handleTransactionReply(const QString& reply) {
    if (m_owed.empty()) {
        outOfStep(u"a reply to no command: "_s + replyText(reply));
        return;
    }
    const TransactionCommand command = std::move(m_owed.front());
    m_owed.pop_front();
    const QString code = reply.left(3);
    const ReplyClass replyClass = classifyReply(code);
    if (code == u"421"_s) {
        // The service is closing: whoever it has not paged yet is accounted for when it has closed.
        m_outputs.setStatusText(reply);
        noteEndReason(replyText(reply));
        closeConnection();
        return;
    }
    const bool accepted = replyClass == ReplyClass::Accepted;
    if (command.step != Step::BeforePage && !accepted && replyClass != ReplyClass::Refused) {
        // No command of a transaction is answered so: the server has ended the dialogue, or it is
        // no longer answering the commands it is given.
        m_outputs.setStatusText(reply);
        noteEndReason(replyClass == ReplyClass::Closing ? u"the service ended the conversation: "_s + replyText(reply)
                                                        : u"unexpected reply: "_s + replyText(reply));
        closeConnection();
        return;
    }
    const auto refuseTheRest = [&] {
        for (TransactionPager& pager : m_job.transaction) {
            if (pager.refusal.isEmpty()) {
                pager.refusal = replyText(reply);
                pager.logText = u"ERROR code:"_s + code;
            }
        }
    };
    switch (command.step) {
    case Step::BeforePage:
        // The service's own command: whatever it answers, the page goes on.
        m_transactionTaken = m_transactionTaken || accepted;
        break;
    case Step::Hold:
        if (accepted) {
            m_transactionTaken = true;
        } else {
            if (!std::exchange(m_holdWarned, true)) {
                writelogError(u"WARNING: Server did not accept HOLD command (future delivery)."_s, false);
                m_outputs.holdRefused(currentServiceRecord().name, replyText(reply));
            }
            m_holdRefused = true;
        }
        break;
    case Step::Page:
        if (accepted) {
            m_transactionTaken = true;
        } else {
            TransactionPager& pager = m_job.transaction[command.pager];
            pager.refusal = replyText(reply);
            pager.logText = u"ERROR code:"_s + code;
        }
        break;
    case Step::Mess:
        if (accepted) {
            m_transactionTaken = true;
        } else {
            refuseTheRest();
            m_unsent.clear(); // no SEND for a message the server has not taken
        }
        break;
    case Step::Send:
        if (accepted) {
            m_chunkSent = true;
            m_transactionTaken = false; // a sent transaction is over on the server too
        } else {
            refuseTheRest();
        }
        break;
    }
    if (!m_owed.empty()) {
        return; // more replies of a pipelined transaction are on their way
    }
    // Without a pager left, the message and SEND would only be refused.
    if (!m_unsent.empty() && m_unsent.front().step == Step::Mess && !transactionHasPagers()) {
        m_unsent.clear();
    }
    if (!m_unsent.empty()) {
        sendNextTransactionCommand();
        return;
    }
    endTransaction();
}

void PagingEngine::endTransaction() {
    if (m_chunkSent && chunkRemains(m_job) && transactionHasPagers()) {
        beginTransactionChunk();
        return;
    }
    reportTransaction(QString());
    if (m_transactionTaken) {
        // The server still holds part of the transaction (its pagers, its message, its delivery
        // time); the next transaction would join it.
        send(resetLine());
        m_job.state = EngineState::ResetSent;
        return;
    }
    LookForNextIDinList();
}

// Every recipient of the transaction, in its order: paged when nothing refused it (and its last
// chunk was sent), else not paged with its own reason, or reasonForTheRest for one that has no
// reason of its own (the connection ended under it).
void PagingEngine::reportTransaction(const QString& reasonForTheRest) {
    const QString contactName = m_job.contactName;
    const QString pagerId = m_job.pagerId;
    for (TransactionPager& pager : std::exchange(m_job.transaction, {})) {
        if (pager.passedOver) {
            reportQueuedNotPaged(pager.name, pager.pagerId, pager.refusal);
            continue;
        }
        m_job.contactName = pager.name;
        m_job.pagerId = pager.pagerId;
        m_outputs.appendResult(u"Sending to: "_s + pager.name + u" ..."_s);
        if (pager.refusal.isEmpty() && !reasonForTheRest.isEmpty()) {
            pager.refusal = reasonForTheRest;
        }
        if (!pager.refusal.isEmpty()) {
            if (!pager.logText.isEmpty()) {
                writelogError(pager.logText, true);
            }
            reportQueuedNotPaged(pager.name, pager.pagerId, pager.refusal);
            continue;
        }
        ++m_job.sentOkCount;
        m_outputs.appendResult(u"MESSAGE SENT OK"_s);
        writelogMessageSent();
        reportPaged();
    }
    m_job.contactName = contactName;
    m_job.pagerId = pagerId;
}

// The replies to a pipelined transaction, each a line of its own however they were delivered. More
// lines than commands are owed means the server is no longer answering the commands it was sent
// (a reply of two lines, an answer to nothing): the replies can no longer be told apart, so nobody
// is taken for paged on them.
void PagingEngine::takePipelinedReplies() {
    const qsizetype complete = m_replyBuffer.count(u'\n');
    const auto owed = static_cast<qsizetype>(m_owed.size());
    const bool partAfterTheLast = !m_replyBuffer.endsWith(u'\n') && complete > 0;
    if (complete > owed || (complete == owed && partAfterTheLast)) {
        m_replyBuffer.clear();
        outOfStep(u"%1 replies to %2 commands"_s.arg(complete + (partAfterTheLast ? 1 : 0)).arg(owed));
        return;
    }
    qsizetype end;
    while (m_closing != Closing::Requested && m_job.state == EngineState::TransactionSent && !m_owed.empty() &&
           (end = m_replyBuffer.indexOf(u'\n')) >= 0) {
        const QString reply = m_replyBuffer.left(end + 1);
        m_replyBuffer.remove(0, end + 1);
        handleTransactionReply(reply);
    }
    if (m_replyBuffer.size() > maxReplyLength) {
        m_discardToLineEnd = true;
        handleReply(std::exchange(m_replyBuffer, QString()));
    }
}

void PagingEngine::outOfStep(const QString& count) {
    const QString reason = u"the service's replies were out of step with the commands ("_s + count + u')';
    m_outputs.setStatusText(u"Error: "_s + reason);
    writelogError(u"ERROR: Service replies out of step with the commands, connection closed."_s, false);
    noteEndReason(reason);
    closeConnection();
}

} // namespace corvane
