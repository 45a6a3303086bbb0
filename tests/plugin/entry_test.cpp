// The CLAP entry, its plug-in factory and descriptor, and the preset
// discovery provider, called directly through their functions.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "IPlugCLAPPresetProvider.h"
#include "MoxbarTestRig.h"

namespace
{
using moxbar_test::kFakeHost;

// Reads the entry's global init count while holding gClapEntryMutex; the tests compare it after
// each init and deinit to see how deeply the entry is initialised.
int InitCount()
{
  std::lock_guard<std::mutex> lock(gClapEntryMutex);
  return gClapEntryInitCount;
}

// Every test starts and ends with an uninitialised entry.
class EntryTest : public ::testing::Test
{
protected:
  void SetUp() override { DeinitAll(); }
  void TearDown() override { DeinitAll(); }
  // Calls deinit until the count reaches zero, so a test that leaves nested inits behind (two
  // inits and one deinit, say) does not carry them into the next test; the loop ends only because
  // each deinit lowers a positive count.
  static void DeinitAll()
  {
    while (InitCount() > 0)
      clap_entry.deinit();
  }
  // Asks the entry for the plugin factory by its standard id; a null answer is what the tests take
  // as the sign that the entry is uninitialised.
  static const clap_plugin_factory* PluginFactory()
  {
    return static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
  }
};

// The record's three function pointers must be the very functions the tests call directly, so a
// host going through clap_entry reaches the same code.
TEST_F(EntryTest, EntryRecordCarriesTheVersionAndTheThreeFunctions)
{
  EXPECT_EQ(clap_entry.clap_version.major, 1u);
  EXPECT_EQ(clap_entry.clap_version.minor, 2u);
  EXPECT_EQ(clap_entry.clap_version.revision, 10u);
  EXPECT_EQ(clap_entry.init, &clap_init);
  EXPECT_EQ(clap_entry.deinit, &clap_deinit);
  EXPECT_EQ(clap_entry.get_factory, &clap_get_factory);
}

// Both refusals return false before anything is counted, so the count stays at zero and no factory
// is handed out.
TEST_F(EntryTest, NullOrEmptyPathIsRefused)
{
  EXPECT_FALSE(clap_entry.init(nullptr));
  EXPECT_FALSE(clap_entry.init(""));
  EXPECT_EQ(InitCount(), 0);
  EXPECT_EQ(PluginFactory(), nullptr);
}

// Two inits nest: the count reaches 2 and the descriptor pointer is the same object across them.
// Only the second deinit brings the count to 0, and that is when both factories, the descriptor,
// gPluginPath and gPluginDesc are all cleared.
TEST_F(EntryTest, InitsAreCountedAndTheLastDeinitUninitialises)
{
  ASSERT_TRUE(clap_entry.init("/plugins/Moxbar.clap"));
  const clap_plugin_descriptor* desc = clap_get_plugin_descriptor(nullptr, 0);
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(clap_entry.init("/plugins/Moxbar.clap"));
  EXPECT_EQ(InitCount(), 2);
  clap_entry.deinit();
  EXPECT_EQ(InitCount(), 1);
  EXPECT_EQ(clap_get_plugin_descriptor(nullptr, 0), desc);
  EXPECT_NE(PluginFactory(), nullptr);
  clap_entry.deinit();
  EXPECT_EQ(InitCount(), 0);
  EXPECT_EQ(PluginFactory(), nullptr);
  EXPECT_EQ(clap_entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID), nullptr);
  EXPECT_EQ(clap_get_plugin_descriptor(nullptr, 0), nullptr);
  EXPECT_TRUE(gPluginPath.empty());
  EXPECT_EQ(gPluginDesc, nullptr);
}

// While initialised, only the same path is accepted. The comparison is exact: a different
// directory, a case change and a trailing slash are all refused, and the count, the stored path
// and the descriptor stay as the first init left them.
TEST_F(EntryTest, AnotherPathWhileInitialisedIsRefusedAndChangesNothing)
{
  ASSERT_TRUE(clap_entry.init("/a/Moxbar.clap"));
  const clap_plugin_descriptor* desc = clap_get_plugin_descriptor(nullptr, 0);
  EXPECT_FALSE(clap_entry.init("/b/Moxbar.clap"));
  EXPECT_FALSE(clap_entry.init("/A/Moxbar.clap")); // case-sensitive
  EXPECT_FALSE(clap_entry.init("/a/Moxbar.clap/")); // length counts
  EXPECT_EQ(InitCount(), 1);
  EXPECT_EQ(gPluginPath, "/a/Moxbar.clap");
  EXPECT_EQ(clap_get_plugin_descriptor(nullptr, 0), desc);
}

// A deinit at count 0 leaves the count at 0 rather than going negative. Once the count is back to
// zero, an init with a new path is accepted and replaces the stored one.
TEST_F(EntryTest, DeinitWithoutInitIsIgnored)
{
  clap_entry.deinit();
  EXPECT_EQ(InitCount(), 0);
  ASSERT_TRUE(clap_entry.init("/x"));
  EXPECT_EQ(InitCount(), 1);
  clap_entry.deinit();
  ASSERT_TRUE(clap_entry.init("/y")); // any path once uninitialised again
  EXPECT_EQ(gPluginPath, "/y");
}

// Ids must match exactly. The preset discovery factory answers to both the "/2" and the "/draft-2"
// id with the same object. Another version, the bare id, upper case, a trailing space, the empty
// string and null all get null.
TEST_F(EntryTest, FactoriesByExactId)
{
  EXPECT_EQ(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr); // before init
  ASSERT_TRUE(clap_entry.init("/p"));
  EXPECT_EQ(clap_entry.get_factory("clap.plugin-factory"), &clap_factory);
  const void* presets = clap_entry.get_factory("clap.preset-discovery-factory/2");
  EXPECT_EQ(presets, &clap_preset_factory);
  EXPECT_EQ(clap_entry.get_factory("clap.preset-discovery-factory/draft-2"), presets);
  for (const char* id : {"clap.preset-discovery-factory/3", "clap.preset-discovery-factory",
                         "CLAP.PLUGIN-FACTORY", "clap.plugin-factory ", ""})
    EXPECT_EQ(clap_entry.get_factory(id), nullptr) << id;
  EXPECT_EQ(clap_entry.get_factory(nullptr), nullptr);
}

// Unlike the descriptor, both counts are 1 even before init, so a host can count without
// initialising.
TEST_F(EntryTest, CountIsOneAtAnyTime)
{
  EXPECT_EQ(clap_factory.get_plugin_count(&clap_factory), 1u);
  EXPECT_EQ(clap_preset_factory.count(&clap_preset_factory), 1u);
  ASSERT_TRUE(clap_entry.init("/p"));
  EXPECT_EQ(clap_factory.get_plugin_count(&clap_factory), 1u);
}

// Index 1 gets null even while initialised. url and support_url are the same pointer rather than
// two equal strings, manual_url is an empty string rather than null, and the features list ends
// with a null after three entries.
TEST_F(EntryTest, DescriptorOnlyAtIndexZeroAndOnlyWhileInitialised)
{
  EXPECT_EQ(clap_factory.get_plugin_descriptor(&clap_factory, 0), nullptr);
  ASSERT_TRUE(clap_entry.init("/p"));
  EXPECT_EQ(clap_factory.get_plugin_descriptor(&clap_factory, 1), nullptr);
  const clap_plugin_descriptor* d = clap_factory.get_plugin_descriptor(&clap_factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_EQ(d->clap_version.minor, 2u);
  EXPECT_EQ(d->clap_version.revision, 10u);
  EXPECT_STREQ(d->id, MOXBAR_PLUGIN_ID);
  EXPECT_STREQ(d->name, "Moxbar");
  EXPECT_STREQ(d->vendor, "Pellquist Audio");
  ASSERT_NE(d->url, nullptr);
  EXPECT_GT(std::strlen(d->url), 0u);
  ASSERT_NE(d->manual_url, nullptr);
  EXPECT_STREQ(d->manual_url, "");
  EXPECT_EQ(d->support_url, d->url); // the same string
  EXPECT_STREQ(d->version, "4.1.2");
  EXPECT_STREQ(d->description, "Moxbar audio plug-in");
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "audio-effect");
  EXPECT_STREQ(d->features[1], "filter");
  EXPECT_STREQ(d->features[2], "stereo");
  EXPECT_EQ(d->features[3], nullptr);
}

// plugin_data leads back through clap::helpers::Plugin::from to the C++ instance, and the
// dynamic_cast proves its concrete type. The instance is a normal one, not a preset discovery one,
// with 11 parameters. The test destroys it through the record's own destroy.
TEST_F(EntryTest, CreatePluginBuildsAnInstanceBehindItsRecord)
{
  ASSERT_TRUE(clap_entry.init("/p"));
  const clap_plugin* p = clap_factory.create_plugin(&clap_factory, &kFakeHost, MOXBAR_PLUGIN_ID);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->desc, clap_get_plugin_descriptor(nullptr, 0));
  ASSERT_NE(p->plugin_data, nullptr);
  auto* base = clap::helpers::Plugin::from(p);
  ASSERT_NE(base, nullptr);
  auto* moxbar = dynamic_cast<Moxbar*>(base);
  ASSERT_NE(moxbar, nullptr);
  EXPECT_EQ(moxbar->NParams(), 11);
  EXPECT_FALSE(moxbar->IsPresetDiscovery());
  p->destroy(p);
}

// Refused in turn: any request while uninitialised, an id in upper case (the match is
// case-sensitive), a host reporting CLAP 0.9.0, a null host and a null id.
TEST_F(EntryTest, CreatePluginRefusesBadRequests)
{
  EXPECT_EQ(clap_factory.create_plugin(&clap_factory, &kFakeHost, MOXBAR_PLUGIN_ID), nullptr); // uninitialised
  ASSERT_TRUE(clap_entry.init("/p"));
  clap_host oldHost = kFakeHost;
  oldHost.clap_version = {0, 9, 0};
  std::string upper = MOXBAR_PLUGIN_ID;
  // Each char is cast to unsigned char before std::toupper, because a negative char value is
  // outside what toupper accepts.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(clap_factory.create_plugin(&clap_factory, &kFakeHost, upper.c_str()), nullptr);
  EXPECT_EQ(clap_factory.create_plugin(&clap_factory, &oldHost, MOXBAR_PLUGIN_ID), nullptr);
  EXPECT_EQ(clap_factory.create_plugin(&clap_factory, nullptr, MOXBAR_PLUGIN_ID), nullptr);
  EXPECT_EQ(clap_factory.create_plugin(&clap_factory, &kFakeHost, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Preset discovery

struct IndexerLog
{
  // Lets a test make the indexer refuse the location the provider declares.
  bool accept = true; // what declare_location answers
  std::vector<clap_preset_discovery_location> declared;
  // An owned copy of each declared name, with a null name recorded as the empty string.
  std::vector<std::string> declaredNames;
};

// Indexer callback: records every declared location and answers with the log's accept flag.
bool DeclareLocation(const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location* loc)
{
  auto* log = static_cast<IndexerLog*>(indexer->indexer_data);
  log->declared.push_back(*loc);
  log->declaredNames.push_back(loc->name ? loc->name : "");
  return log->accept;
}

struct ReceiverLog
{
  // Zero-based number of the begin_preset call to refuse; the default -1 never matches, so every
  // preset is accepted.
  int refuseAt = -1; // begin_preset index that answers false
  std::vector<std::string> calls; // "begin name key", "id abi id", "flags n"
  int begins = 0;
};

ReceiverLog* LogOf(const clap_preset_discovery_metadata_receiver* r)
{
  return static_cast<ReceiverLog*>(r->receiver_data);
}

bool BeginPreset(const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
{
  ReceiverLog* log = LogOf(r);
  log->calls.push_back(std::string("begin ") + name + " " + key);
  // Compares before incrementing: with refuseAt 2, the first two calls answer true and the third
  // answers false.
  return log->begins++ != log->refuseAt;
}

void AddPluginId(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
{
  LogOf(r)->calls.push_back(std::string("id ") + id->abi + " " + id->id);
}

void SetFlags(const clap_preset_discovery_metadata_receiver* r, uint32_t flags)
{
  LogOf(r)->calls.push_back("flags " + std::to_string(flags));
}

void OnError(const clap_preset_discovery_metadata_receiver* r, int32_t, const char*)
{
  LogOf(r)->calls.push_back("error");
}

// Builds a receiver whose callbacks all write into the given log; withFlags false leaves set_flags
// null to check that the provider treats it as optional.
clap_preset_discovery_metadata_receiver MakeReceiver(ReceiverLog& log, bool withFlags = true)
{
  clap_preset_discovery_metadata_receiver r{};
  r.receiver_data = &log;
  r.on_error = OnError;
  r.begin_preset = BeginPreset;
  r.add_plugin_id = AddPluginId;
  r.set_flags = withFlags ? SetFlags : nullptr;
  return r;
}

// Counts how often the provider builds an instance; PresetProviderTest::SetUp resets it to zero.
int gFactoryCalls = 0;
// Checks that the provider asks for a preset discovery instance under the host name "Preset
// discovery", then builds the real plug-in through MakePlug.
iplug::Plugin* CountingFactory(const iplug::InstanceInfo& info)
{
  ++gFactoryCalls;
  EXPECT_TRUE(info.mPresetDiscovery);
  EXPECT_STREQ(info.mHost->name, "Preset discovery");
  return iplug::MakePlug(info);
}
// The two failures init must survive: a factory that returns null, and one that throws.
iplug::Plugin* NullFactory(const iplug::InstanceInfo&) { return nullptr; }
iplug::Plugin* ThrowingFactory(const iplug::InstanceInfo&) { throw std::bad_alloc(); }

class PresetProviderTest : public EntryTest
{
protected:
  // The base SetUp first takes the entry to zero inits; one init follows, because the preset
  // factory refuses to create while uninitialised. The indexer reports the current CLAP version
  // and has its declare callback set.
  void SetUp() override
  {
    EntryTest::SetUp();
    ASSERT_TRUE(clap_entry.init("/p"));
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "test indexer";
    indexer.indexer_data = &indexerLog;
    indexer.declare_location = DeclareLocation;
    gFactoryCalls = 0;
  }
  void TearDown() override
  {
    if (provider)
      provider->destroy(provider);
    EntryTest::TearDown();
  }

  // Swaps the provider's factory for CountingFactory straight after creation, so any init that
  // follows builds its instance through the counting one.
  iplug::IPlugCLAPPresetProvider* Create()
  {
    provider = clap_preset_factory.create(&clap_preset_factory, &indexer, MOXBAR_PLUGIN_ID);
    if (!provider)
      return nullptr;
    auto* self = static_cast<iplug::IPlugCLAPPresetProvider*>(provider->provider_data);
    self->mFactory = CountingFactory;
    return self;
  }

  IndexerLog indexerLog;
  clap_preset_discovery_indexer indexer{};
  const clap_preset_discovery_provider* provider = nullptr;
};

// One init builds one instance and declares one location: factory content, of plugin kind, with a
// null location. Each of the 17 presets then gives three calls (begin, id, flags), so 51. Slot i's
// begin sits at index 3·i with the slot number as its key, and slots 8 and 11, though they share a
// name, are both listed.
TEST_F(PresetProviderTest, ListsTheSeventeenFactoryPresetsInSlotOrder)
{
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(provider->desc, &gPresetProviderDesc);
  ASSERT_TRUE(provider->init(provider));
  EXPECT_EQ(gFactoryCalls, 1);
  ASSERT_EQ(indexerLog.declared.size(), 1u);
  EXPECT_EQ(indexerLog.declared[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
  EXPECT_EQ(indexerLog.declaredNames[0], "Factory Presets");
  EXPECT_EQ(indexerLog.declared[0].kind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
  EXPECT_EQ(indexerLog.declared[0].location, nullptr);

  ReceiverLog log;
  const auto receiver = MakeReceiver(log);
  ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
  ASSERT_EQ(log.calls.size(), 17u * 3u);
  const std::string id = std::string("id clap ") + MOXBAR_PLUGIN_ID;
  EXPECT_EQ(log.calls[0], "begin Default 0");
  EXPECT_EQ(log.calls[3 * 8], "begin Piano in the Cave 8");
  EXPECT_EQ(log.calls[3 * 11], "begin Piano in the Cave 11"); // both slots listed
  EXPECT_EQ(log.calls[3 * 16], "begin Under Water 16");
  for (int i = 0; i < 17; ++i)
  {
    const std::string& begin = log.calls[3 * i];
    EXPECT_EQ(begin.substr(begin.rfind(' ') + 1), std::to_string(i));
    EXPECT_EQ(log.calls[3 * i + 1], id);
    EXPECT_EQ(log.calls[3 * i + 2], "flags 1");
  }
}

// Refused: any call before init, a plugin location with a non-null path, a file location, a null
// receiver, and a receiver lacking add_plugin_id or begin_preset. The log stays empty, so each
// refusal happens before any receiver callback runs.
TEST_F(PresetProviderTest, MetadataIsRefusedBeforeInitAndForOtherLocations)
{
  ASSERT_NE(Create(), nullptr);
  ReceiverLog log;
  const auto receiver = MakeReceiver(log);
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
  ASSERT_TRUE(provider->init(provider));
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/some/path", &receiver));
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, &receiver));
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
  auto partial = receiver;
  partial.add_plugin_id = nullptr;
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &partial));
  partial = receiver;
  partial.begin_preset = nullptr;
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &partial));
  EXPECT_TRUE(log.calls.empty());
}

// Slots 0 and 1 give three calls each, which makes 6. The third begin is logged and refused, which
// makes 7, and then the listing stops and get_metadata reports failure.
TEST_F(PresetProviderTest, RefusedPresetEndsTheListing)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(provider->init(provider));
  ReceiverLog log;
  log.refuseAt = 2;
  const auto receiver = MakeReceiver(log);
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
  ASSERT_EQ(log.calls.size(), 7u); // two complete presets and one refused begin
  EXPECT_EQ(log.calls[6], "begin Drum Stutter 2");
}

// With set_flags left null, each preset gives only begin and id, so 17 × 2 = 34, and the call
// still succeeds.
TEST_F(PresetProviderTest, ReceiverWithoutFlagsStillGetsEveryPreset)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(provider->init(provider));
  ReceiverLog log;
  const auto receiver = MakeReceiver(log, false);
  EXPECT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
  EXPECT_EQ(log.calls.size(), 34u);
}

// A second init on an initialised provider neither builds another instance nor declares the
// location again.
TEST_F(PresetProviderTest, SecondInitReusesTheList)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(provider->init(provider));
  ASSERT_TRUE(provider->init(provider));
  EXPECT_EQ(gFactoryCalls, 1);
  EXPECT_EQ(indexerLog.declared.size(), 1u);
}

// When the indexer refuses the location, init fails and metadata stays refused. Accepting again
// lets init run afresh: a second instance is built, and the list holds 17 entries, so the second
// attempt does not add to what the first left.
TEST_F(PresetProviderTest, RefusedLocationFailsInitAndANewInitStartsAgain)
{
  auto* self = Create();
  ASSERT_NE(self, nullptr);
  indexerLog.accept = false;
  EXPECT_FALSE(provider->init(provider));
  ReceiverLog log;
  const auto receiver = MakeReceiver(log);
  EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
  indexerLog.accept = true;
  EXPECT_TRUE(provider->init(provider));
  EXPECT_EQ(gFactoryCalls, 2);
  EXPECT_EQ(self->mPresets.size(), 17u);
}

// Neither a null instance nor an exception escapes init; both make it return false. The provider
// stays uninitialised and never declares a location.
TEST_F(PresetProviderTest, FailedConstructionFailsInit)
{
  auto* self = Create();
  ASSERT_NE(self, nullptr);
  self->mFactory = NullFactory;
  EXPECT_FALSE(provider->init(provider));
  self->mFactory = ThrowingFactory;
  EXPECT_FALSE(provider->init(provider));
  EXPECT_FALSE(self->mInitialized);
  EXPECT_TRUE(indexerLog.declared.empty());
}

// Refused: an id whose first character is replaced, a null id, a null indexer, an indexer
// reporting CLAP 0.3.0, an indexer without declare_location, and any request after the deinit
// takes the count from 1 to 0.
TEST_F(PresetProviderTest, CreateRefusesBadRequests)
{
  std::string upper = MOXBAR_PLUGIN_ID;
  upper[0] = 'C';
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, &indexer, upper.c_str()), nullptr);
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, &indexer, nullptr), nullptr);
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, nullptr, MOXBAR_PLUGIN_ID), nullptr);
  auto old = indexer;
  old.clap_version = {0, 3, 0};
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, &old, MOXBAR_PLUGIN_ID), nullptr);
  auto noDeclare = indexer;
  noDeclare.declare_location = nullptr;
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, &noDeclare, MOXBAR_PLUGIN_ID), nullptr);
  clap_entry.deinit();
  EXPECT_EQ(clap_preset_factory.create(&clap_preset_factory, &indexer, MOXBAR_PLUGIN_ID), nullptr);
}

TEST_F(PresetProviderTest, DescriptorAndExtensions)
{
  // This takes the count from SetUp's single init back to 0.
  clap_entry.deinit(); // the descriptor answers even uninitialised
  const auto* d = clap_preset_factory.get_descriptor(&clap_preset_factory, 0);
  ASSERT_EQ(d, &gPresetProviderDesc);
  EXPECT_STREQ(d->id, MOXBAR_PLUGIN_ID);
  EXPECT_STREQ(d->name, "Moxbar Factory Presets");
  EXPECT_STREQ(d->vendor, "Pellquist Audio");
  EXPECT_EQ(d->clap_version.major, 1u);
  // Only index 0 has a descriptor, just as with the plugin factory.
  EXPECT_EQ(clap_preset_factory.get_descriptor(&clap_preset_factory, 1), nullptr);
  ASSERT_TRUE(clap_entry.init("/p"));
  ASSERT_NE(Create(), nullptr);
  // The provider offers no extensions, not even for an empty id.
  EXPECT_EQ(provider->get_extension(provider, "clap.preset-load"), nullptr);
  EXPECT_EQ(provider->get_extension(provider, ""), nullptr);
}

// A small instance with three preset slots: two made under the same name,
// the third left empty.
class TwinPresets : public iplug::Plugin
{
public:
  // Slots 0 and 1 get presets with the same name but different gain values; slot 2 is never made.
  explicit TwinPresets(const iplug::InstanceInfo& info)
    : iplug::Plugin(info, iplug::Config(1, 3, "2-2", "Twin", "Twin", "Tests", 0x10000, 1, 2, 0, false, false,
                                        false, false, 0, false, 100, 100, 100, 100, 100, 100, false, "", ""))
  {
    GetParam(0)->InitDouble("gain", 0.5, 0.0, 1.0, 0.01);
    MakePreset("Twin", 0.25);
    MakePreset("Twin", 0.75);
  }
};

TEST(PresetProviderSlotsTest, SameNameInTwoSlotsIsListedTwiceAndEmptySlotsAreSkipped)
{
  // Built directly, without the factory's checks and with a null indexer. mIndexer and mFactory
  // are set by hand before the static Init is called on the embedded provider record.
  iplug::IPlugCLAPPresetProvider provider(nullptr, &moxbar_test::kTestDescriptor);
  IndexerLog log;
  clap_preset_discovery_indexer indexer{};
  indexer.indexer_data = &log;
  indexer.declare_location = DeclareLocation;
  provider.mIndexer = &indexer;
  provider.mFactory = [](const iplug::InstanceInfo& info) -> iplug::Plugin* { return new TwinPresets(info); };
  ASSERT_TRUE(iplug::IPlugCLAPPresetProvider::Init(&provider.mProvider));
  // Only the two made slots are listed, and their load keys are their slot numbers as text, so the
  // shared name does not merge them.
  ASSERT_EQ(provider.mPresets.size(), 2u);
  EXPECT_EQ(provider.mPresets[0].mPresetName, "Twin");
  EXPECT_EQ(provider.mPresets[1].mPresetName, "Twin");
  EXPECT_EQ(provider.mPresets[0].mLoadKey, "0");
  EXPECT_EQ(provider.mPresets[1].mLoadKey, "1");

  ReceiverLog rlog;
  const auto receiver = MakeReceiver(rlog);
  EXPECT_TRUE(iplug::IPlugCLAPPresetProvider::GetMetadata(&provider.mProvider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                                          nullptr, &receiver));
  // Two presets × three calls each; the begin for slot 1 is at index 3.
  ASSERT_EQ(rlog.calls.size(), 6u);
  EXPECT_EQ(rlog.calls[0], "begin Twin 0");
  EXPECT_EQ(rlog.calls[3], "begin Twin 1");
}

// An instance with no presets still lets Init succeed, but no location is declared and the listing
// produces no calls.
TEST(PresetProviderSlotsTest, NoPresetsDeclaresNoLocation)
{
  iplug::IPlugCLAPPresetProvider provider(nullptr, &moxbar_test::kTestDescriptor);
  IndexerLog log;
  clap_preset_discovery_indexer indexer{};
  indexer.indexer_data = &log;
  indexer.declare_location = DeclareLocation;
  provider.mIndexer = &indexer;
  provider.mFactory = [](const iplug::InstanceInfo& info) -> iplug::Plugin* {
    return new iplug::Plugin(info, iplug::Config(0, 0, "2-2", "None", "None", "Tests", 0x10000, 1, 2, 0, false,
                                                 false, false, false, 0, false, 100, 100, 100, 100, 100, 100,
                                                 false, "", ""));
  };
  ASSERT_TRUE(iplug::IPlugCLAPPresetProvider::Init(&provider.mProvider));
  EXPECT_TRUE(log.declared.empty());
  ReceiverLog rlog;
  const auto receiver = MakeReceiver(rlog);
  EXPECT_TRUE(iplug::IPlugCLAPPresetProvider::GetMetadata(&provider.mProvider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                                          nullptr, &receiver));
  EXPECT_TRUE(rlog.calls.empty());
}
} // namespace
