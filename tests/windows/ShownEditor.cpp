/*
 * Keeps the hosted plug-in's editor open on the desktop by pumping messages until its window is
 * closed or the limit runs out, and turns the outcome into an exit status. The window only raises
 * a flag when closed; the wait polls that flag, and leaving the scope destroys the window.
 */
#include "ShownEditor.h"

#include "HostedVolsnap.h"
#include "PluginEditorWindow.h"
#include "helpers/MessageLoop.h"

#include <iostream>

namespace
{
    /** The editor's window, which notes its close button (or the system's close, Alt+F4). */
    class ClosableEditorWindow : public PluginEditorWindow
    {
    public:
        using PluginEditorWindow::PluginEditorWindow;

        // Must not delete the window: it is a local of showUntilClosed, which still reads the flag
        // afterwards.
        void closeButtonPressed() override { closed = true; }

        bool closed = false;
    };
}

namespace ShownEditor
{
    int showUntilClosed (int limitSeconds)
    {
        auto instance = HostedVolsnap::create();

        if (instance == nullptr)
        {
            std::cerr << "The plug-in could not be loaded from " << HostedVolsnap::moduleFile().getFullPathName() << "." << std::endl;
            return 1;
        }

        {
            // Declared after the instance, so the early returns below also destroy the window
            // first.
            ClosableEditorWindow window (*instance);

            if (window.editor() == nullptr)
            {
                std::cerr << "The plug-in gave no editor." << std::endl;
                return 1;
            }

            window.centreWithSize (window.getWidth(), window.getHeight());
            std::cout << "The editor is open, " << window.getWidth() << " x " << window.getHeight()
                      << " with the window's frame; closing the window ends the program." << std::endl;

            // The limit is converted to milliseconds, so 30 waits up to 30000; the product has to
            // fit an int.
            if (! pumpMessagesUntil ([&] { return window.closed; }, limitSeconds * 1000))
            {
                std::cerr << "The editor's window was still open after " << limitSeconds << " s." << std::endl;
                return 2;
            }
        }

        // The editor is gone before the instance, as a host removes them.
        std::cout << "The editor's window was closed." << std::endl;
        return 0;
    }
}
