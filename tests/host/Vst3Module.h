#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <vector>

/**
    A VST3 module opened the way a bare VST3 host opens it: the shared library, its
    ModuleEntry, its factory. Shows what JUCE's host API does not: the factory record,
    every class, and the parameters and program lists of a connected component and
    edit controller.
*/
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    /** False when the library, its entry point or its factory could not be had. */
    bool isOpen() const { return factory != nullptr; }

    Steinberg::PFactoryInfo factoryInfo() const;
    std::vector<Steinberg::PClassInfo2> classes() const;

    /** One program list as the edit controller reports it. */
    struct ProgramList
    {
        juce::String name;
        juce::StringArray programNames;
    };

    /** A component and its edit controller, initialised and connected; what they report. */
    struct EditControllerReport
    {
        std::vector<Steinberg::Vst::ParameterInfo> parameters;
        std::vector<ProgramList> programLists;
    };

    /** A VST3 UTF-16 string as text. */
    static juce::String toString (const Steinberg::Vst::TChar* text);

    /** Creates the first audio module class and its controller and asks the controller. */
    EditControllerReport inspectEditController() const;

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

private:
    juce::DynamicLibrary library;
    bool moduleEntered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};
