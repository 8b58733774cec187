/*
 * Loads a VST3 bundle's library, runs its entry function and gets its factory, then answers
 * queries through that factory. When a step of the constructor fails, the factory stays null,
 * which factoryInfo() and classes() turn into empty results. inspectEditController() builds on
 * classes(): it creates and initialises a component and its controller, connects them, copies out
 * parameters and program lists, then disconnects and terminates them in the opposite order.
 * Interface pointers taken along the way are held by Reference.
 */
#include "Vst3Module.h"

namespace
{
    using namespace Steinberg;

    using GetFactoryFunction = IPluginFactory* (*) ();
    using ModuleExitFunction = bool (*)();

#if JUCE_WINDOWS
    using ModuleEntryFunction = bool (*)();
    constexpr const char* moduleEntryName = "InitDll";
    constexpr const char* moduleExitName = "ExitDll";

    juce::File libraryInBundle (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    }
#else
    using ModuleEntryFunction = bool (*) (void*);
    constexpr const char* moduleEntryName = "ModuleEntry";
    constexpr const char* moduleExitName = "ModuleExit";

    // For Volsnap.vst3 this gives Contents/x86_64-linux/Volsnap.so inside the bundle.
    juce::File libraryInBundle (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents")
            .getChildFile ("x86_64-linux")
            .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    }
#endif

    /** Holds one reference of a VST3 interface pointer. */
    template <typename Interface>
    class Reference
    {
    public:
        Reference() = default;
        ~Reference()
        {
            if (pointer != nullptr)
                pointer->release();
        }

        Reference (const Reference&) = delete;
        Reference& operator= (const Reference&) = delete;

        /** Asks any interface for this one. */
        bool queryFrom (FUnknown* source)
        {
            // A successful query returns a pointer that already carries a reference, so none is
            // added here. The call overwrites the pointer without releasing an earlier one, so a
            // Reference must be filled only once.
            return source != nullptr && source->queryInterface (Interface::iid, (void**) &pointer) == kResultOk;
        }

        /** Creates a class of the factory with this interface. */
        bool createFrom (IPluginFactory& factory, const TUID classId)
        {
            return factory.createInstance (classId, Interface::iid, (void**) &pointer) == kResultOk;
        }

        Interface* operator->() const { return pointer; }
        Interface* get() const { return pointer; }
        explicit operator bool() const { return pointer != nullptr; }

    private:
        Interface* pointer = nullptr;
    };
}

juce::String Vst3Module::toString (const Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

Vst3Module::Vst3Module (const juce::File& bundle)
{
    // On Linux JUCE opens it with dlopen (RTLD_LOCAL | RTLD_NOW), as VST3 hosts do.
    if (! library.open (libraryInBundle (bundle).getFullPathName()))
        return;

    auto entry = reinterpret_cast<ModuleEntryFunction> (library.getFunction (moduleEntryName));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (library.getFunction ("GetPluginFactory"));

#if JUCE_WINDOWS
    const bool entered = entry != nullptr && entry();
#else
    const bool entered = entry != nullptr && entry (library.getNativeHandle());
#endif

    if (getFactory == nullptr || ! entered)
        return;

    moduleEntered = true;
    factory = getFactory();
}

Vst3Module::~Vst3Module()
{
    // The factory is released while the module is still entered, and the exit function is looked
    // up and called while the library is still open: the library member is destroyed only after
    // this body has run.
    if (factory != nullptr)
        factory->release();

    if (moduleEntered)
        if (auto exit = reinterpret_cast<ModuleExitFunction> (library.getFunction (moduleExitName)))
            exit();
}

PFactoryInfo Vst3Module::factoryInfo() const
{
    PFactoryInfo info {};

    if (factory != nullptr)
        factory->getFactoryInfo (&info);

    return info;
}

std::vector<PClassInfo2> Vst3Module::classes() const
{
    std::vector<PClassInfo2> result;
    Reference<IPluginFactory2> factory2;

    // A null factory ends here too, as queryFrom() checks its source.
    if (! factory2.queryFrom (factory))
        return result;

    for (int32 index = 0; index < factory2->countClasses(); ++index)
    {
        PClassInfo2 info {};

        if (factory2->getClassInfo2 (index, &info) == kResultOk)
            result.push_back (info);
    }

    return result;
}

Vst3Module::EditControllerReport Vst3Module::inspectEditController() const
{
    EditControllerReport report;

    const auto all = classes();
    // Wrapping the category in a juce::String compares its text; comparing the char array with the
    // literal would compare addresses.
    const auto audioModule = std::find_if (all.begin(), all.end(), [] (const PClassInfo2& info) { return juce::String (info.category) == kVstAudioEffectClass; });

    if (audioModule == all.end())
        return report;

    Reference<Vst::IComponent> component;
    Reference<Vst::IEditController> controller;
    TUID controllerId;

    // A class was found, so the factory is not null: classes() returns nothing without one.
    if (! component.createFrom (*factory, audioModule->cid) || component->initialize (nullptr) != kResultOk)
        return report;

    // The checks run left to right, so the controller is initialised only once it exists, and only
    // an initialised one reaches terminate() below.
    if (component->getControllerClassId (controllerId) == kResultOk && controller.createFrom (*factory, controllerId)
        && controller->initialize (nullptr) == kResultOk)
    {
        // Connected both ways, as each connect() call tells just one side about its peer.
        Reference<Vst::IConnectionPoint> componentConnection, controllerConnection;
        const auto connected = componentConnection.queryFrom (component.get())
                               && controllerConnection.queryFrom (controller.get())
                               && componentConnection->connect (controllerConnection.get()) == kResultOk
                               && controllerConnection->connect (componentConnection.get()) == kResultOk;

        if (connected)
        {
            for (int32 index = 0; index < controller->getParameterCount(); ++index)
            {
                Vst::ParameterInfo info {};

                if (controller->getParameterInfo (index, info) == kResultOk)
                    report.parameters.push_back (info);
            }

            Reference<Vst::IUnitInfo> units;

            if (units.queryFrom (controller.get()))
            {
                for (int32 list = 0; list < units->getProgramListCount(); ++list)
                {
                    Vst::ProgramListInfo listInfo {};

                    if (units->getProgramListInfo (list, listInfo) != kResultOk)
                        continue;

                    ProgramList programs { toString (listInfo.name), {} };
                    Vst::String128 name {};

                    // A name that cannot be read is skipped, so later ones move up: if program 1
                    // of 3 fails, program 2 lands at position 1.
                    for (int32 program = 0; program < listInfo.programCount; ++program)
                        if (units->getProgramName (listInfo.id, program, name) == kResultOk)
                            programs.programNames.add (toString (name));

                    report.programLists.push_back (programs);
                }
            }

            // The links are undone while both objects are still initialised.
            controllerConnection->disconnect (componentConnection.get());
            componentConnection->disconnect (controllerConnection.get());
        }

        controller->terminate();
    }

    // Reached whether or not the controller could be had, since the component was initialised in
    // either case.
    component->terminate();
    return report;
}
