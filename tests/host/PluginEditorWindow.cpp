#include "PluginEditorWindow.h"

PluginEditorWindow::PluginEditorWindow (juce::AudioPluginInstance& instance) :
    DocumentWindow (instance.getName(), juce::Colours::black, DocumentWindow::closeButton, false)
{
    if (auto* pluginEditor = instance.createEditorIfNeeded())
        setContentOwned (pluginEditor, true);

    addToDesktop();
    setVisible (true);
}

PluginEditorWindow::~PluginEditorWindow()
{
    // The editor goes first, while the window it is attached to still exists.
    clearContentComponent();
}

juce::AudioProcessorEditor* PluginEditorWindow::editor() const
{
    return dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent());
}
