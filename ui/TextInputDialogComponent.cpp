/*
 * Drives a one-line text prompt by its visibility: showing the panel builds the field and gives it
 * the keyboard, hiding it saves the text and schedules the field's removal. The Submit button and
 * Return go through submit(), the close button and Escape through cancel(), and
 * visibilityChanged() tidies up after either has hidden the panel. The text lives in the field
 * while that exists and in inputText otherwise, so code that touches it checks which one is
 * present. The refusal label's own text is the record of a refusal, which submit() reads to decide
 * whether to hide.
 */
#include "ui/TextInputDialogComponent.h"

TextInputDialogComponent::TextInputDialogComponent()
{
    submitButton.setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (submitButton);
    addAndMakeVisible (closeButton);

    // Only the "X" itself shows, and it stays above the heading it overlaps.
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setAlwaysOnTop (true);
    closeButton.onClick = [this] { cancel(); };

    // "X" says nothing to someone who cannot see it.
    closeButton.setTitle ("Close");

    headingLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*headingLabel);
    headingLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    headingLabel->setJustificationType (juce::Justification::centred);

    promptLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*promptLabel);
    promptLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    promptLabel->setJustificationType (juce::Justification::left);
    promptLabel->setText ("Title:", juce::dontSendNotification);

    // Shares the caption's row, on the right: the dialog keeps its size.
    addChildComponent (refusalLabel);
    refusalLabel.setColour (juce::Label::textColourId, juce::Colour (refusalColour));
    refusalLabel.setFont (juce::Font (refusalFontHeight));
    refusalLabel.setJustificationType (juce::Justification::centredRight);
    refusalLabel.setMinimumHorizontalScale (0.8f);

    submitButton.setButtonText ("Submit");
    submitButton.onClick = [this] { submit(); };
}

void TextInputDialogComponent::showField()
{
    // The dialog can be shown again before the queued removal has run; the old field then stays,
    // with its text and callbacks.
    if (inputEditor.has_value())
        return;

    auto& field = inputEditor.emplace();
    field.setMultiLine (false);
    field.setLookAndFeel (&lookAndFeel);
    field.setTitle ("Title");
    field.setText (inputText, false);
    field.onReturnKey = [this] { submit(); };
    field.onEscapeKey = [this] { cancel(); };
    field.onTextChange = [this] { clearRefusal(); };

    // Behind the buttons, where it was always placed.
    constexpr int backmost = 0;
    addAndMakeVisible (field, backmost);
    // The new field has no bounds yet, and the dialog's size need not change on showing, so the
    // layout is run by hand.
    resized();
}

void TextInputDialogComponent::dropFieldLater()
{
    if (! inputEditor.has_value())
        return;

    inputText = inputEditor->getText();
    // Each test covers something that can happen before this runs: the dialog is deleted, it is
    // shown again, or an earlier call took the field. Hide, show, hide queues two calls; the first
    // drops the field and the second finds none.
    juce::MessageManager::callAsync ([dialog = juce::Component::SafePointer<TextInputDialogComponent> (this)] {
        if (dialog == nullptr || dialog->isVisible() || ! dialog->inputEditor.has_value())
            return;

        dialog->inputEditor->setLookAndFeel (nullptr);
        dialog->inputEditor.reset();
    });
}

juce::String TextInputDialogComponent::getInputText() const
{
    return inputEditor.has_value() ? inputEditor->getText() : inputText;
}

void TextInputDialogComponent::submit()
{
    // Must come before onSubmit: a refusal left from an earlier try would otherwise keep the
    // dialog open after an accepted text.
    clearRefusal();

    // The field is not cleared: a title typed once is offered again next time.
    if (onSubmit)
        onSubmit (getInputText());

    if (getRefusal().isEmpty())
        setVisible (false);
}

void TextInputDialogComponent::refuse (const juce::String& reason)
{
    // An empty reason counts as no refusal: the label hides and submit() goes on to close the
    // dialog.
    refusalLabel.setText (reason, juce::dontSendNotification);
    refusalLabel.setVisible (reason.isNotEmpty());
}

void TextInputDialogComponent::clearRefusal() { refuse ({}); }

void TextInputDialogComponent::cancel()
{
    clearRefusal();
    setVisible (false);
}

bool TextInputDialogComponent::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so that they can travel on to the parent.
    if (key != juce::KeyPress::escapeKey)
        return false;

    cancel();
    return true;
}

TextInputDialogComponent::~TextInputDialogComponent()
{
    if (inputEditor.has_value())
        inputEditor->setLookAndFeel (nullptr);

    // lookAndFeel is declared last and so destroyed first; the button and the field must let go of
    // it before that.
    submitButton.setLookAndFeel (nullptr);
}

void TextInputDialogComponent::setHeadingText (const juce::String& text)
{
    headingLabel->setText (text, juce::dontSendNotification);
}

void TextInputDialogComponent::setInputText (const juce::String& text)
{
    // Stored even while a field exists, since a hidden dialog's field may be dropped without its
    // text being read again.
    inputText = text;

    if (inputEditor.has_value())
        inputEditor->setText (text, false);
}

void TextInputDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (VolsnapLookAndFeel::windowBackgroundColour());
    g.setColour (juce::Colour (borderColour));
    g.drawRect (getLocalBounds().toFloat(), borderThickness);
}

void TextInputDialogComponent::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::stretch;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // Rows never grow but may shrink. At full size they take 30 + 30 + 30 + 5 + 35 = 130, or 140
    // with the padding; a lower dialog squeezes them.
    const auto item = [] (juce::Component& component, int height) { return juce::FlexItem (component).withHeight (static_cast<float> (height)).withFlex (0.0f, 1.0f); };

    column.items.add (item (*headingLabel, headingHeight));
    column.items.add (item (*promptLabel, promptHeight));
    const auto fieldMargin = juce::FlexItem::Margin (0.0f, 0.0f, static_cast<float> (inputBottomMargin), 0.0f);

    // While the field is gone, its room stays, so that nothing moves when it comes back.
    column.items.add ((inputEditor.has_value() ? item (*inputEditor, inputHeight) : juce::FlexItem().withHeight (static_cast<float> (inputHeight)).withFlex (0.0f, 1.0f))
                          .withMargin (fieldMargin));
    column.items.add (item (submitButton, submitHeight));

    const auto width = getWidth();
    const auto height = getHeight();
    column.performLayout (juce::Rectangle<float> (static_cast<float> (padding),
                                                  static_cast<float> (padding),
                                                  static_cast<float> (juce::jmax (width - 2 * padding, 0)),
                                                  static_cast<float> (juce::jmax (height - 2 * padding, 0))));

    // Right of "Title:", whose text needs only the row's left end.
    refusalLabel.setBounds (promptLabel->getBounds().withTrimmedLeft (refusalLeftInset));

    // The top-right cell, shrunk by the padding on every side; it lies over the heading's right end.
    const auto cellWidth = juce::jmin (width, closeCellSize);
    // In a dialog 200 wide and at least 30 high, the button lands at x = 200 - 30 + 5 = 175, y =
    // 5, and measures 20 by 20.
    const auto cellHeight = juce::jmin (height, closeCellSize);
    closeButton.setBounds (width - cellWidth + padding,
                           padding,
                           juce::jmax (cellWidth - 2 * padding, 0),
                           juce::jmax (cellHeight - 2 * padding, 0));
}

void TextInputDialogComponent::visibilityChanged()
{
    if (isVisible())
        showField();

    // Showing implies visible, so showField() has already made the field used here.
    if (isShowing())
        inputEditor->grabKeyboardFocus();

    // A refusal belongs to the submit it answered, not to the next opening.
    if (! isVisible())
    {
        clearRefusal();
        dropFieldLater();
    }
}
