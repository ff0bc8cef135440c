#pragma once
// The line of takers at a work file (file_turn.h), kept as locks on the
// work file itself: open file description locks (F_OFD_*) on bytes far
// beyond any data a file holds, so no byte of the file is touched, each
// file has a line of its own (two names of a folder never share one; two
// names of one file, hard links, are one file and one line), and every
// lock of a taker ends with its open of the file, however its process
// ends. Inside the platform only.
//
// What the locks say, each held through the taker's own open of the file:
//  - a ticket: a read lock on one byte of the ticket range, at the time the
//    taker asked (Ticket, the same clock in every process): the lower, the
//    earlier;
//  - the hold mark: a write lock on one byte, set by a taker that took its
//    turn from the line, for as long as it holds the file;
//  - a pass mark of a ticket: a read lock on that ticket's byte of the pass
//    range, set by takers that passed over the taker with that ticket (it
//    did not take its turn while the file was free) and by those that
//    learnt it from them, so that a taker asking later passes it over too.
// A lock is seen only through another open of the file than the one that
// holds it: a taker never sees its own.
#include <cstdint>
#include <set>

namespace tqv::fs::line {

using Ticket = std::int64_t;  // 1 and up; 0 stands for none

// The time a taker asks, in steps of about a microsecond since the
// machine's start; never 0.
Ticket TicketNow();

// Sets the taker's ticket on the file open as fd. False when the file
// system keeps no such locks (the taker then waits without a place).
bool Join(int fd, Ticket ticket);
// The earliest ticket before `ticket` on the file, other than those in
// `passed`; 0 when there is none.
Ticket FirstBefore(int fd, Ticket ticket, const std::set<Ticket>& passed);
// How many tickets are on the file.
int Tickets(int fd);

// The hold mark: set by a taker that took its turn from the line; whether
// another taker from the line holds the file.
bool MarkHeld(int fd);
bool HeldByAnother(int fd);

// Pass marks of a ticket: set by this taker; whether another taker has set
// one.
bool MarkPassed(int fd, Ticket ticket);
bool PassedByAnother(int fd, Ticket ticket);

}  // namespace tqv::fs::line
