/*
 * Pins down what a host learns about the built plug-in from three sides: JUCE's scan, the VST3
 * factory and controller read directly, and a live instance. Tests that read the module first
 * assert that it opened, and those that index a list first assert its size, because a failed
 * ASSERT ends the test before a bad access. The expected values are literals, so a change of name,
 * version or category in the plug-in has to be repeated here.
 */
#include <gtest/gtest.h>

#include "HostedVolsnap.h"
#include "Vst3Module.h"

using namespace Steinberg;

TEST (HostedPluginIdentity, ScanDescribesVolsnap)
{
    const auto description = HostedVolsnap::describe();

    EXPECT_EQ (description.name, "Volsnap");
    EXPECT_EQ (description.manufacturerName, "Orlantech");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_EQ (description.category, "Fx|Tools");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedPluginIdentity, FactoryNamesTheVendorAndSpeaksUnicode)
{
    Vst3Module module (HostedVolsnap::bundle());
    ASSERT_TRUE (module.isOpen());

    const auto info = module.factoryInfo();
    // These fields are C character arrays, so the STREQ form is needed to compare text and not
    // addresses.
    EXPECT_STREQ (info.vendor, "Orlantech");
    EXPECT_STRNE (info.url, "");
    EXPECT_NE (juce::String (info.email).indexOfChar ('@'), -1);
    // Compared as a whole, so any further factory flag fails the test too.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST (HostedPluginIdentity, FactoryOffersTheAudioModuleAndItsController)
{
    Vst3Module module (HostedVolsnap::bundle());
    ASSERT_TRUE (module.isOpen());

    const auto classes = module.classes();
    // The order counts as well: the audio module comes first and its controller second, and the
    // class id test below indexes them the same way.
    ASSERT_EQ (classes.size(), 2u);
    EXPECT_STREQ (classes[0].category, kVstAudioEffectClass);
    EXPECT_STREQ (classes[1].category, kVstComponentControllerClass);

    for (const auto& info : classes)
    {
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.name, "Volsnap");
        EXPECT_STREQ (info.vendor, "Orlantech");
        EXPECT_STREQ (info.version, "0.1.0");
        EXPECT_STREQ (info.subCategories, "Fx|Tools");
        // Zero means that kDistributable is not set, the flag by which a class declares that
        // processor and controller may run on separate machines.
        EXPECT_EQ (info.classFlags, 0u);
        // The constant comes from the SDK headers this test is compiled with, so the plug-in must
        // be built against the same SDK version.
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
    }
}

TEST (HostedPluginIdentity, ClassIdsAreBuiltFromTheManufacturerAndPluginCodes)
{
    // JUCE's VST3 scheme: a fixed prefix per class, then "Orlt" and "Vlsp" as big-endian words.
    // Saved host sessions find the plug-in by these ids, so they must never change.
    constexpr uint32 juceClassPrefix = 0xABCDEF01, componentTag = 0x9182FAEB, controllerTag = 0x1234ABCD;
    // One ASCII byte per letter, the first in the highest byte: O 4F, r 72, l 6C, t 74 and V 56, l
    // 6C, s 73, p 70.
    constexpr uint32 manufacturerCode = 0x4F726C74, pluginCode = 0x566C7370;

    Vst3Module module (HostedVolsnap::bundle());
    ASSERT_TRUE (module.isOpen());

    const auto classes = module.classes();
    ASSERT_EQ (classes.size(), 2u);
    // Going through FUID keeps the comparison independent of the byte order in which the platform
    // stores a TUID. The two ids differ only in their second word.
    EXPECT_TRUE (FUID::fromTUID (classes[0].cid) == FUID (juceClassPrefix, componentTag, manufacturerCode, pluginCode));
    EXPECT_TRUE (FUID::fromTUID (classes[1].cid) == FUID (juceClassPrefix, controllerTag, manufacturerCode, pluginCode));
}

TEST (HostedPluginIdentity, ControllerReportsDummyAndTheWrappersBypass)
{
    Vst3Module module (HostedVolsnap::bundle());
    ASSERT_TRUE (module.isOpen());

    const auto report = module.inspectEditController();
    ASSERT_EQ (report.parameters.size(), 2u);

    const auto& dummy = report.parameters[0];
    EXPECT_EQ (Vst3Module::toString (dummy.title), "Dummy");
    // An exact match, so a read-only, hidden or bypass flag on this parameter would fail.
    EXPECT_EQ (dummy.flags, Vst::ParameterInfo::kCanAutomate);
    EXPECT_EQ (dummy.defaultNormalizedValue, 0.0);

    // JUCE's wrapper adds a Bypass of its own, flagged as such for the host.
    const auto& bypass = report.parameters[1];
    EXPECT_EQ (Vst3Module::toString (bypass.title), "Bypass");
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
}

TEST (HostedPluginIdentity, ControllerListsOneProgramNamedDefault)
{
    Vst3Module module (HostedVolsnap::bundle());
    ASSERT_TRUE (module.isOpen());

    const auto report = module.inspectEditController();
    ASSERT_EQ (report.programLists.size(), 1u);
    // Comparing the whole array checks the number of programs and the name at once.
    EXPECT_EQ (report.programLists[0].programNames, juce::StringArray { "Default" });
}

TEST (HostedPluginIdentity, JuceHostSeesOneAutomatableParameterBesideBypass)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    // Found through its role and later compared by pointer, so the loop leaves just the plug-in's
    // own parameters whatever their order or names.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The argument is the longest name wanted, ample for both names checked here.
    EXPECT_EQ (bypass->getName (100), "Bypass");

    std::vector<juce::AudioProcessorParameter*> own;

    for (auto* parameter : instance->getParameters())
        if (parameter != bypass)
            own.push_back (parameter);

    ASSERT_EQ (own.size(), 1u);
    EXPECT_EQ (own[0]->getName (100), "Dummy");
    EXPECT_TRUE (own[0]->isAutomatable());
    EXPECT_EQ (own[0]->getDefaultValue(), 0.0f);
    EXPECT_EQ (own[0]->getValue(), 0.0f);
}

TEST (HostedPluginIdentity, JuceHostSeesNoProgramsToSwitch)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    // JUCE's host learns programs only from a program-change parameter, which the wrapper
    // exports only for more than one program; the one program shows in the unit's list.
    EXPECT_EQ (instance->getNumPrograms(), 0);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    EXPECT_EQ (instance->getProgramName (0), "");
}

TEST (HostedPluginIdentity, OffersAnEditor)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (instance->hasEditor());
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    // A zero tail tells the host that no sound follows once the input has ended.
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}
