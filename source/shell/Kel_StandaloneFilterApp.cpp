/*
 * Starts and ends the standalone application and keeps the editor, the content around it and the
 * window at matching sizes. The application repairs the settings file, opens it and builds the
 * window, whose constructor makes the holder before the content, because the content takes its
 * editor from the holder's processor. Sizes travel both ways: an editor that resizes itself makes
 * the content follow, while a content resized by the window hands its area down to the editor, and
 * editorResizing keeps the first from setting off the second. Closing runs in reverse: the window
 * stores its position and state, drops the content, then the holder, and shutdown writes the file.
 */
#include "Kel_StandaloneFilterApp.h"

#include "HostSettingsPage.h"
#include "PluginEditor.h"

#include "SettingsFileRepair.h"

#include <iostream>

namespace KelStandalone
{
//==============================================================================
StandaloneFilterApp::StandaloneFilterApp()
{
    // The UI engine checks this to know that it runs inside this shell.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    // Inside a constructor this virtual call resolves to this class's getApplicationName, so a
    // subclass that overrides the name would not change the settings file's name.
    const auto options = makeSettingsOptions (getApplicationName());
    // Before anything opens it: a damaged file must not reach JUCE's XML reader as it is.
    settingsfile::repairSettingsFile (options.getDefaultFile());
    // Must come before createWindow, which asks for the user settings that these options locate.
    applicationProperties.setStorageParameters (options);

    juce::Desktop::setScreenSaverEnabled (false);
}

StandaloneFilterApp::~StandaloneFilterApp() = default;

juce::PropertiesFile::Options StandaloneFilterApp::makeSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // Absolute, so it replaces the library sub-folder on every platform.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
                         + "/" + applicationName + "/";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A change is written about three seconds after it is made, so shutdown saves explicitly to
    // catch the last ones.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

const juce::String StandaloneFilterApp::getApplicationName() { return "Tachyframe"; }
const juce::String StandaloneFilterApp::getApplicationVersion() { return "1.0.0"; }
// Each launch runs as a process of its own; the one case in which a launch gives way is the
// converter check in initialise.
bool StandaloneFilterApp::moreThanOneInstanceAllowed() { return true; }
void StandaloneFilterApp::anotherInstanceStarted (const juce::String&) {}

StandaloneFilterWindow* StandaloneFilterApp::createWindow()
{
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    auto* settings = applicationProperties.getUserSettings();
    // Has to happen before the window is built, since the holder made in the window's constructor
    // reads its stored state and device set-up from this same object.
    settingsfile::repairLoadedSettings (*settings);

    // Ownership is passed as false because applicationProperties owns and deletes the settings
    // object. The 2/2 pair becomes the holder's first preferred channel pair, from which the
    // settings page takes its channel counts.
    return new StandaloneFilterWindow (getApplicationName(),
                                       background,
                                       settings,
                                       false,
                                       {},
                                       nullptr,
                                       { StandaloneFilterWindow::InOutPair { 2, 2 } },
                                       false);
}

void StandaloneFilterApp::initialise (const juce::String&)
{
    // Front panels built from now on embed this host's audio/MIDI settings.
    PluginUI::setDefaultSettingsComponentFactory (&makeHostSettingsComponent);
    // Builds the holder, the processor's editor and the content in one go, but leaves the window
    // hidden until the check below has passed.
    mainWindow.reset (createWindow());

    // On JACK the headless converter (tachyframe-cli live) and the app convert the same
    // code: with live holding the product's client names, JACK would rename this one's
    // clients and two MTC streams would leave under look-alike names. The second to
    // start says so and leaves. A second app beside the first is allowed, as ever.
    if (auto* port = mainWindow->getPluginHolder() != nullptr ? mainWindow->getPluginHolder()->getJackMtcPort() : nullptr)
    {
        // JACK gives a client whose name is taken a changed one, so a full port name other than
        // "client:port" with both defaults means that another client already holds the name.
        const auto expected = juce::String (JackMtcPort::defaultClientName) + ":" + JackMtcPort::defaultPortName;
        // Tells a running converter from a second app. The lock is tried only when the port's name
        // differs, without waiting, and fails while another process holds it. With just another
        // app running it is free: this one gets it, goes on, and releases it at the end of this
        // block.
        juce::InterProcessLock converter (JackMtcPort::headlessConverterLockName());
        if (const auto name = port->getFullPortName();
            name.isNotEmpty() && name != expected && ! converter.enter (0))
        {
            std::cerr << "Tachyframe: the JACK client name \"" << JackMtcPort::defaultClientName
                      << "\" is taken (is tachyframe-cli live running?)" << std::endl;
            // quit only asks the message loop to end, so the return below is needed: without it
            // setVisible would be called through a null pointer. shutdown still runs afterwards
            // and copes with the window being gone.
            mainWindow = nullptr;
            setApplicationReturnValue (2);
            quit();
            return;
        }
    }
    mainWindow->setVisible (true);
}

void StandaloneFilterApp::shutdown()
{
    // The window goes first because its destructor puts position and processor state into the
    // settings; saving before that would miss them.
    mainWindow = nullptr;
    applicationProperties.saveIfNeeded();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    // State is stored before anything is dismissed, and stored again on each repeated call from
    // the timer below.
    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();

    // True while there was at least one modal component to cancel. These close asynchronously, so
    // the method returns and is called again after 100 ms, until none is left and quit is reached.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Give the dismissed components a moment to go, then ask again.
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title,
                                                juce::Colour backgroundColour,
                                                juce::PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<InOutPair>& preferredChannelConfigurations,
                                                bool autoOpenMidiInputs)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    // Must exist before the content component, whose constructor fetches the holder through the
    // window and uses it without a null check.
    holder = std::make_unique<StandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                       preferredDefaultDeviceName, preferredSetupOptions,
                                                       preferredChannelConfigurations, autoOpenMidiInputs);

    // The second argument makes the window take its size from the content, which has already sized
    // itself to the editor; restorePosition relies on that size.
    setContentOwned (new MainContentComponent (*this), true);

    restorePosition();

    // getActiveEditor gives the editor made by createEditorIfNeeded. The generic fallback editor
    // is not registered there, so with it the window's resizability is left as it is.
    if (holder->processor != nullptr)
        if (auto* editor = holder->processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // Null when the window was created without settings; the position is then not remembered.
    if (auto* props = holder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    holder->stopProcessing();
    holder->savePluginState();
    // Explicit, because the base class would otherwise delete the content only after the holder
    // member is gone, and the content's destructor still reaches the processor through that
    // holder.
    clearContentComponent();
    holder = nullptr;
}

int StandaloneFilterWindow::readStoredCoordinate (const juce::PropertySet& props, const juce::String& key)
{
    // A missing key gives an empty text, which ends as noStoredPosition below. For " -42 " the
    // trimmed text is "-42" and the digits checked are "42".
    const auto text = props.getValue (key).trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    // String::getIntValue would read "abc" as 0 and "12abc" as 12: anything but a
    // plain whole number counts as no stored position.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return noStoredPosition;

    // At most nine digits get here, so the largest magnitude, 999999999, fits into an int.
    return text.getIntValue();
}

std::optional<juce::Rectangle<int>> StandaloneFilterWindow::storedBounds (const juce::PropertySet& props, int width, int height,
                                                                          const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    const int x = readStoredCoordinate (props, "windowX");
    const int y = readStoredCoordinate (props, "windowY");
    // The marker is itself a number, so a window really stored at -100 on either axis counts as
    // not stored and is centred.
    if (x == noStoredPosition || y == noStoredPosition)
        return std::nullopt;

    // A position on a display that is no longer connected would leave the window
    // out of reach, so it is treated like no stored position.
    const juce::Rectangle<int> stored (x, y, width, height);
    // Any overlap is enough. With a display from 0 to 1920, a window 800 wide at x = -700 still
    // shows 100 pixels and is accepted; at x = -800 it only meets the edge and is refused.
    for (const auto& area : displayAreas)
        if (area.intersects (stored))
            return stored;

    return std::nullopt;
}

void StandaloneFilterWindow::restorePosition()
{
    // Only the position is stored; the size is the one the content gave the window.
    const int width = getWidth(), height = getHeight();
    std::optional<juce::Rectangle<int>> stored;

    if (auto* props = holder->settings.get())
    {
        juce::Array<juce::Rectangle<int>> displayAreas;
        // totalArea includes the strips covered by docks and taskbars, so a window lying under one
        // still counts as being on the display.
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            displayAreas.add (display.totalArea);
        stored = storedBounds (*props, width, height, displayAreas);
    }

    if (! stored.has_value())
    {
        centreWithSize (width, height);
        return;
    }

    // The four false flags say that no edge is being dragged, so the constrainer treats this as a
    // move. The content's constructor has already set resize limits if the editor has a
    // constrainer.
    if (auto* windowConstrainer = getConstrainer())
        windowConstrainer->setBoundsForComponent (this, *stored, false, false, false, false);
    else
        setBounds (*stored);
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The window is not deleted inside its own button callback: quit ends the message loop, and
    // shutdown then destroys the window, which stores position and state.
    juce::JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::inputMutedChanged (bool muted)
{
    if (auto* content = getMainContent())
        content->inputMutedChanged (muted);
}

StandaloneFilterWindow::MainContentComponent* StandaloneFilterWindow::getMainContent() const
{
    // Null while the content is still being constructed and after it has been cleared, which is
    // why inputMutedChanged above checks the result.
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (juce::Button::Listener* settingsButtonListener)
    : notification ("notification", "Audio input is muted to avoid feedback loop"),
      settingsButton ("Settings...")
{
    // An opaque component must paint every pixel of itself; paint does so with a one-pixel line at
    // the bottom and a fill of what is left.
    setOpaque (true);
    notification.setColour (juce::Label::textColourId, juce::Colours::black);
    settingsButton.addListener (settingsButtonListener);
    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (area.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (area);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto area = getLocalBounds().reduced (5);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    // The button takes up to 70 pixels and the label the rest: a bar 200 wide leaves 190 inside
    // the margin, so 70 and 120. At 50 wide the button gets all 40 and the label nothing.
    settingsButton.setBounds (area.removeFromRight (juce::jmin (70, area.getWidth())));
    notification.setBounds (area);
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& window)
    : owner (window),
      notification (this)
{
    auto* pluginHolder = owner.getPluginHolder();

    if (auto* processor = pluginHolder->processor.get())
    {
        // An editor made by createEditorIfNeeded is known to the processor as its active one, so
        // the destructor has to report its deletion.
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());
        else
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);
    }

    // The panel says so while no audio device is open (none at all, or the JACK server
    // gone); the editor goes before the holder.
    if (auto* panel = dynamic_cast<PluginProjectAudioProcessorEditor*> (editor.get()))
        panel->audioDeviceIsOpen = [pluginHolder] {
            auto* device = pluginHolder->deviceManager.getCurrentAudioDevice();
            return device != nullptr && device->isOpen();
        };

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Called by hand because the editor already had its size when the listener was added, so
        // no callback would bring the content to it.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    // Added without being shown; inputMutedChanged at the end of the constructor decides its
    // visibility.
    addChildComponent (notification);

    if (pluginHolder->feedbackLoopPossible)
    {
        // Shares the holder's value, so later changes arrive through valueChanged. Adding a
        // listener reports nothing by itself, hence the direct read of the current state.
        inputMutedValue.referTo (pluginHolder->shouldMuteInput);
        inputMutedValue.addListener (this);
        showNotification = (bool) inputMutedValue.getValue();
    }

    // Runs even when no feedback loop is possible, since it also sets the window's resize limits
    // and the content's first size.
    inputMutedChanged (showNotification);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        // The order matters: stop listening so that teardown cannot call back here, tell the
        // processor so that it forgets its active editor, and only then delete the editor.
        editor->removeComponentListener (this);

        if (auto* processor = owner.getPluginHolder()->processor.get())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

juce::Rectangle<int> StandaloneFilterWindow::MainContentComponent::editorArea() const
{
    if (editor == nullptr)
        return {};

    // The editor's bounds as seen from this component, with its transform applied: an editor of
    // 400 x 200 scaled by 2 gives 800 x 400.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool muted)
{
    showNotification = muted;
    notification.setVisible (showNotification);

    if (editor == nullptr)
        return;

    const int extraHeight = showNotification ? NotificationArea::height : 0;
    // Measured before the limits change, because setting them can resize the window and, through
    // resized, the editor.
    const auto area = editorArea();

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto border = owner.getContentComponentBorder();
        // The limits are the editor's own plus what surrounds it. With a minimum of 400 x 300,
        // borders of 2 across and 28 down and the 30-pixel bar shown, the window's minimum is 402
        // x 358.
        owner.setResizeLimits (juce::jmax (10, constrainer->getMinimumWidth() + border.getLeftAndRight()),
                               juce::jmax (10, constrainer->getMinimumHeight() + border.getTopAndBottom() + extraHeight),
                               constrainer->getMaximumWidth() + border.getLeftAndRight(),
                               constrainer->getMaximumHeight() + border.getTopAndBottom() + extraHeight);
    }

    setSize (area.getWidth(), area.getHeight() + extraHeight);
    // setSize calls resized only when the size really changes, so this lays out the bar and the
    // editor in the other case too.
    resized();
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto area = getLocalBounds();

    if (showNotification)
        notification.setBounds (area.removeFromTop (NotificationArea::height));

    if (editor == nullptr)
        return;

    // Map the area into the editor's own space so that a transform on it is respected.
    const auto position = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // While the editor's own resize is being followed only its position is set, as setting its
    // size here would fight the one it just chose. With the bar shown and a scale of 2, position
    // is (0, 15), which the transform puts at (0, 30).
    if (editorResizing)
        editor->setTopLeftPosition (position.roundToInt());
    else
        editor->setBounds (editor->getLocalArea (this, area.toFloat()).withPosition (position).toNearestInt());
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (juce::Value& value)
{
    inputMutedChanged ((bool) value.getValue());
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (juce::Button*)
{
    owner.getPluginHolder()->showAudioSettingsDialog();
}

// Also reached when resized sets the editor's bounds: if the editor settles on another size than
// it was given, the content adapts to it.
void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (editor == nullptr)
        return;

    // The editor chose this size itself: follow it without resizing the editor again.
    const juce::ScopedValueSetter<bool> following (editorResizing, true);
    const auto area = editorArea();
    // This can call resized, which moves the editor and so re-enters this method. The nested call
    // ends there once the size matches, and the guard restores the previous flag value, so the
    // outer call stays protected.
    setSize (area.getWidth(), area.getHeight() + (showNotification ? NotificationArea::height : 0));
}

} // namespace KelStandalone
