#pragma once

/**
    The host program's other use: no tests, but the built plug-in's editor open in a window on
    the desktop, for someone outside the process to work by mouse and keyboard
    (tests/windows/editor-clicks), until its window is closed or a deadline passes.
    The instance is the one a host makes for a new session: nothing restored, and whatever
    login the settings file holds (run-under-wine starts each run without one).
*/
namespace ShownEditor
{
    /** The exit status: 0 once the window was closed, 1 when the plug-in or its editor could not
        be made, 2 when the deadline passed with the window still open. */
    int showUntilClosed (int limitSeconds);
}
