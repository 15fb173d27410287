// The end of the process as the backends see it: requests from outside to end, and the loss of the display.
//
// The program's one owner of the process's life installs both once at start;
// the backends only report to it. Functions that may run in a signal handler
// say so in their names.
#pragma once

namespace platform {

// Installs handlers that only take note of the request for SIGTERM, SIGINT
// and SIGHUP (how screen-saver hosts and terminals stop a program) and for
// every other signal that would end the process but a fault of its own
// (SIGUSR1 and SIGUSR2, SIGQUIT, the timers' and the real-time signals...),
// unblocking them; SIGPIPE and SIGXFSZ leave the failing call to report.
// On Windows, the console's and the session's end.
void WatchTerminationRequests();
// True once a termination request has arrived.
bool TerminationRequested();
// While set, a termination request (one already taken note of included) ends
// the process at once with code 0 instead: a mode's set-up, which holds
// nothing that an orderly end must put away and can take seconds on a huge
// window, is not waited for.
void EndAtOnceOnRequest(bool atOnce);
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
