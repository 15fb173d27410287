// The end of the process as the backends see it: requests from outside to end, and the loss of the display.
//
// The program's one owner of the process's life installs both once at start;
// the backends only report to it. Functions that may run in a signal handler
// say so in their names.
#pragma once

namespace platform {

// Installs handlers for SIGTERM, SIGINT and SIGHUP (how screen-saver hosts and
// terminals stop a program) that only take note of the request.
void WatchTerminationRequests();
// True once a termination request has arrived.
bool TerminationRequested();
// A descriptor that becomes readable once a request has arrived, for event
// waits that poll (it stays readable); -1 while requests are not watched.
int TerminationDescriptor();

// What ends the process when the connection to the display is lost; it never returns.
using DisplayLostHandler = void (*)();
void SetDisplayLostHandler(DisplayLostHandler handler);
// Called by the display backends when the X server has gone away: runs the
// handler. Without one it returns, and Xlib ends the process itself.
void ReportDisplayLost();

} // namespace platform
