// The bundle's entry and factories as a host meets them: reference-counted
// init/deinit, factory ids, the descriptor, and the creation rules. These
// tests drive the raw entry, so each leaves it uninitialised again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "ClapHost.h"
#include "ClapModule.h"

namespace
{
class MoxbarEntry : public ::testing::Test
{
protected:
  // A fatal ASSERT here ends SetUp early, and gtest then skips the test body, so no test runs with
  // a null entry.
  void SetUp() override
  {
    mModule.Open(MOXBAR_CLAP_PATH);
    mEntry = mModule.Entry();
    ASSERT_NE(mEntry, nullptr);
  }

  // Hands the id straight to the entry, null and empty included, so the tests probe the entry's
  // own id matching rather than a wrapper's.
  const void* Factory(const char* id) { return mEntry->get_factory(id); }
  // The typed getters return null while the entry is uninitialised or the id is unknown, just as
  // the raw call does.
  const clap_plugin_factory_t* PluginFactory()
  {
    return static_cast<const clap_plugin_factory_t*>(Factory(CLAP_PLUGIN_FACTORY_ID));
  }
  const clap_preset_discovery_factory_t* PresetFactory()
  {
    return static_cast<const clap_preset_discovery_factory_t*>(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
  }

  ClapModule mModule;                          // opened, never initialised by the module itself
  const clap_plugin_entry_t* mEntry = nullptr; // the bundle's entry
  // Kept as a string so c_str() stays valid across calls and so a second, different path can be
  // built by appending to it.
  const std::string mPath = MOXBAR_CLAP_PATH;  // path handed to init
};

// The descriptor test expects the same 1.2.10 triple, so the entry record and the descriptor carry
// one version.
TEST_F(MoxbarEntry, EntryRecordCarriesCompatibleVersion)
{
  EXPECT_EQ(mEntry->clap_version.major, 1u);
  EXPECT_EQ(mEntry->clap_version.minor, 2u);
  EXPECT_EQ(mEntry->clap_version.revision, 10u);
}

// The module's FFTW is its own, linked in with its symbols hidden: none is
// found through the module, so an FFTW that the host or another plug-in
// loads is never the one it uses (whose planner could run at the same time
// as ours, or whose cleanup would free our plans).
TEST_F(MoxbarEntry, FftSymbolsAreNeitherExportedNorImported)
{
  // A second handle opened with RTLD_LOCAL, apart from the fixture's module. dlsym on a handle
  // searches that object and the libraries loaded with it, so a null result also rules out FFTW
  // coming in from a shared library.
  void* module = dlopen(MOXBAR_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // Finding clap_entry shows the handle and lookup work, so the null results below mean the names
  // really are absent.
  EXPECT_NE(dlsym(module, "clap_entry"), nullptr);
  for (const char* name : {"fftwf_plan_dft_1d", "fftwf_execute_dft", "fftwf_cleanup", "fftwf_malloc"})
    EXPECT_EQ(dlsym(module, name), nullptr) << name;
  // Drops only this handle's reference; the fixture's module stays open.
  dlclose(module);
}

// Neither refused call may raise the init count: the null factory shows the entry is still closed,
// so this test needs no deinit.
TEST_F(MoxbarEntry, NullOrEmptyPathIsRefusedAndLeavesTheEntryUninitialised)
{
  EXPECT_FALSE(mEntry->init(nullptr));
  EXPECT_FALSE(mEntry->init(""));
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

// Two inits make the count 2. The first deinit brings it to 1, where factory and descriptor must
// be the very same pointers. The second brings it to 0, where both factories vanish.
TEST_F(MoxbarEntry, InitIsCountedAndTheLastDeinitClosesEveryFactory)
{
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "factory before init";
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_plugin_factory_t* factory = PluginFactory();
  ASSERT_NE(factory, nullptr);
  const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(desc, nullptr);

  mEntry->deinit();
  EXPECT_EQ(PluginFactory(), factory);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), desc) << "same descriptor while still initialised";

  mEntry->deinit();
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
  EXPECT_EQ(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID), nullptr);
  // The factory pointer taken earlier can still be called after the last deinit: the descriptor
  // comes back null, but the count still answers 1.
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), nullptr);
  EXPECT_EQ(factory->get_plugin_count(factory), 1u) << "the count answers at any time";
}

TEST_F(MoxbarEntry, AnotherPathWhileInitialisedIsRefusedWithoutChangingAnything)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_plugin_factory_t* factory = PluginFactory();
  const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
  EXPECT_FALSE(mEntry->init((mPath + "-elsewhere").c_str()));
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), desc);
  // Still one init to undo: a single deinit closes the entry.
  mEntry->deinit();
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

// Two deinits at count 0 must leave it at 0. Otherwise the single init and deinit below would not
// bring the factory back to null.
TEST_F(MoxbarEntry, DeinitWithoutInitIsIgnored)
{
  mEntry->deinit();
  mEntry->deinit();
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  mEntry->deinit();
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "the count restarted at 1";
}

// Matching is exact: case, version suffix and full spelling all count. The compatibility id
// resolves to the same factory object as the stable id.
TEST_F(MoxbarEntry, FactoryIdsAreMatchedExactly)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const void* presets = Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
  EXPECT_NE(presets, nullptr);
  EXPECT_EQ(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), presets);
  // Pins the stable id's text, so the /3 and unversioned probes below are its near neighbours.
  EXPECT_STREQ(CLAP_PRESET_DISCOVERY_FACTORY_ID, "clap.preset-discovery-factory/2");
  EXPECT_EQ(Factory("clap.preset-discovery-factory/3"), nullptr);
  EXPECT_EQ(Factory("clap.preset-discovery-factory"), nullptr);
  EXPECT_EQ(Factory("CLAP.PLUGIN-FACTORY"), nullptr);
  EXPECT_EQ(Factory(""), nullptr);
  EXPECT_EQ(Factory(nullptr), nullptr);
  EXPECT_NE(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
  mEntry->deinit();
}

// Checks the single descriptor the factory serves; index 1 is already past the count of 1 and
// gives null.
TEST_F(MoxbarEntry, DescriptorDescribesTheProduct)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_plugin_factory_t* factory = PluginFactory();
  EXPECT_EQ(factory->get_plugin_count(factory), 1u);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->clap_version.major, 1u);
  EXPECT_EQ(desc->clap_version.minor, 2u);
  EXPECT_EQ(desc->clap_version.revision, 10u);
  EXPECT_STREQ(desc->name, "Moxbar");
  EXPECT_STREQ(desc->vendor, "Pellquist Audio");
  EXPECT_STREQ(desc->version, "4.1.2");
  EXPECT_STREQ(desc->description, "Moxbar audio plug-in");
  ASSERT_NE(desc->id, nullptr);
  EXPECT_GT(std::strlen(desc->id), 0u);
  ASSERT_NE(desc->manual_url, nullptr);
  // manual_url must be a non-null empty string, not a null pointer.
  EXPECT_STREQ(desc->manual_url, "");
  ASSERT_NE(desc->url, nullptr);
  // STREQ compares contents, so support_url only has to spell the same text as url.
  EXPECT_STREQ(desc->support_url, desc->url);
  ASSERT_NE(desc->features, nullptr);
  const char* const expected[] = {"audio-effect", "filter", "stereo"};
  // ASSERT per entry stops before STREQ could read a null. Entry 3 must be the null that ends the
  // list.
  for (int i = 0; i < 3; ++i)
  {
    ASSERT_NE(desc->features[i], nullptr) << i;
    EXPECT_STREQ(desc->features[i], expected[i]);
  }
  EXPECT_EQ(desc->features[3], nullptr);
  mEntry->deinit();
}

// Every refusal below returns null. A matching id, a real host and a current version then create a
// plugin whose desc is the factory's own descriptor.
TEST_F(MoxbarEntry, CreationRefusesWrongIdsHostsAndVersions)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_plugin_factory_t* factory = PluginFactory();
  const std::string id = factory->get_plugin_descriptor(factory, 0)->id;
  std::string otherCase = id;
  for (char& c : otherCase)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The id must contain a lowercase letter, or the upper-cased copy would equal it and the case
  // probe would test nothing.
  ASSERT_NE(otherCase, id);

  ClapHost host;
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), otherCase.c_str()), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), nullptr), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, nullptr, id.c_str()), nullptr);
  // A copy of the real host record with only the version changed to 0.9.0, so the version is the
  // sole reason for refusal.
  clap_host_t draftHost = *host.Record();
  draftHost.clap_version = {0, 9, 0};
  EXPECT_EQ(factory->create_plugin(factory, &draftHost, id.c_str()), nullptr);

  const clap_plugin_t* plugin = factory->create_plugin(factory, host.Record(), id.c_str());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
  // Destroyed before the deinit, while the entry is still open.
  plugin->destroy(plugin);
  mEntry->deinit();

  // And nothing once the entry is closed again.
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), id.c_str()), nullptr);
}

// Minimal indexer whose declare_location counts calls. indexer_data points back at this object so
// the captureless lambdas, which become plain function pointers, can reach the counter. An Indexer
// must therefore stay where it was built: a copy's record would still point at the original.
struct Indexer
{
  clap_preset_discovery_indexer_t mRecord{}; // handed to the factory
  int mLocations = 0;                        // declare_location calls
  Indexer()
  {
    mRecord.clap_version = CLAP_VERSION;
    mRecord.name = "entry test";
    mRecord.vendor = "";
    mRecord.url = "";
    mRecord.version = "1";
    mRecord.indexer_data = this;
    mRecord.declare_filetype = [](const clap_preset_discovery_indexer_t*,
                                  const clap_preset_discovery_filetype_t*) { return true; };
    mRecord.declare_location =
        [](const clap_preset_discovery_indexer_t* indexer, const clap_preset_discovery_location_t*)
    {
      ++static_cast<Indexer*>(indexer->indexer_data)->mLocations;
      return true;
    };
    mRecord.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                   const clap_preset_discovery_soundpack_t*) { return true; };
    mRecord.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void*
    { return nullptr; };
  }
};

TEST_F(MoxbarEntry, PresetProviderCreationFollowsTheSameRules)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_preset_discovery_factory_t* factory = PresetFactory();
  ASSERT_NE(factory, nullptr);
  const clap_plugin_factory_t* plugins = PluginFactory();
  const std::string pluginId = plugins->get_plugin_descriptor(plugins, 0)->id;
  mEntry->deinit();

  // Count and descriptor answer even while uninitialised.
  EXPECT_EQ(factory->count(factory), 1u);
  // This descriptor pointer is used again after the re-init at 236, so the test relies on it
  // staying valid across deinit and init.
  const clap_preset_discovery_provider_descriptor_t* desc = factory->get_descriptor(factory, 0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
  EXPECT_EQ(desc->id, std::string(pluginId));
  EXPECT_STREQ(desc->name, "Moxbar Factory Presets");
  EXPECT_STREQ(desc->vendor, "Pellquist Audio");

  Indexer indexer;
  EXPECT_EQ(factory->create(factory, &indexer.mRecord, desc->id), nullptr) << "before init";

  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  std::string otherCase = desc->id;
  for (char& c : otherCase)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(factory->create(factory, &indexer.mRecord, otherCase.c_str()), nullptr);
  EXPECT_EQ(factory->create(factory, &indexer.mRecord, nullptr), nullptr);
  EXPECT_EQ(factory->create(factory, nullptr, desc->id), nullptr);
  Indexer draft;
  draft.mRecord.clap_version = {0, 10, 0};
  EXPECT_EQ(factory->create(factory, &draft.mRecord, desc->id), nullptr);

  const clap_preset_discovery_provider_t* provider = factory->create(factory, &indexer.mRecord, desc->id);
  ASSERT_NE(provider, nullptr);
  // init declares the provider's one location through the indexer; a second init still succeeds
  // but declares nothing new.
  EXPECT_TRUE(provider->init(provider));
  EXPECT_EQ(indexer.mLocations, 1);
  EXPECT_TRUE(provider->init(provider)) << "a second init succeeds";
  EXPECT_EQ(indexer.mLocations, 1) << "without declaring again";
  EXPECT_EQ(provider->get_extension(provider, CLAP_EXT_PARAMS), nullptr);
  provider->destroy(provider);
  mEntry->deinit();
}
} // namespace

namespace
{
// A metadata receiver that records every call and can refuse the Nth preset.
struct Receiver
{
  clap_preset_discovery_metadata_receiver_t mRecord{}; // handed to the provider
  std::vector<std::string> mCalls;                     // "begin:name:key", "id:abi:id", "flags:n"
  int mRefuseAt = -1;                                  // begin_preset index that returns false
  int mBegun = 0;                                      // begin_preset calls so far

  // With withSetFlags false, set_flags stays null from the value-initialised record. This models a
  // receiver without that callback, which the provider must skip.
  explicit Receiver(bool withSetFlags = true)
  {
    mRecord.receiver_data = this;
    mRecord.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t, const char*)
    { Self(r)->mCalls.push_back("error"); };
    mRecord.begin_preset =
        [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key)
    {
      Receiver* self = Self(r);
      self->mCalls.push_back(std::string("begin:") + name + ":" + key);
      // Compares before incrementing. With mRefuseAt 2, the calls at mBegun 0 and 1 return true
      // and the third returns false; the default -1 never matches.
      return self->mBegun++ != self->mRefuseAt;
    };
    mRecord.add_plugin_id =
        [](const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id)
    { Self(r)->mCalls.push_back(std::string("id:") + id->abi + ":" + id->id); };
    if (withSetFlags)
      mRecord.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags)
      { Self(r)->mCalls.push_back("flags:" + std::to_string(flags)); };
  }
  static Receiver* Self(const clap_preset_discovery_metadata_receiver_t* r)
  {
    return static_cast<Receiver*>(r->receiver_data);
  }
};

// Each test starts with the entry opened once and the preset factory's id in hand. TearDown
// destroys any provider before the deinit, so no provider outlives the open entry.
class MoxbarPresetProvider : public MoxbarEntry
{
protected:
  void SetUp() override
  {
    MoxbarEntry::SetUp();
    ASSERT_TRUE(mEntry->init(mPath.c_str()));
    mFactory = PresetFactory();
    mId = mFactory->get_descriptor(mFactory, 0)->id;
  }
  void TearDown() override
  {
    if (mProvider)
      mProvider->destroy(mProvider);
    mEntry->deinit();
  }
  // The provider is stored before it is returned, so TearDown destroys it even when a later
  // assertion ends the test.
  const clap_preset_discovery_provider_t* Create()
  {
    mProvider = mFactory->create(mFactory, &mIndexer.mRecord, mId.c_str());
    return mProvider;
  }
  // Defaults to a plugin-kind location with no path, the only pair the provider lists.
  bool Metadata(Receiver& receiver, uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                const char* location = nullptr)
  {
    return mProvider->get_metadata(mProvider, kind, location, &receiver.mRecord);
  }

  const clap_preset_discovery_factory_t* mFactory = nullptr;   // the entry's preset factory
  std::string mId;                                             // provider id
  Indexer mIndexer;                                            // records declared locations
  const clap_preset_discovery_provider_t* mProvider = nullptr; // provider under test
};

// Each preset yields three calls (begin, plugin id, flags), so 17 presets make 51. Flags 1 is the
// factory-content bit. Slot 11 repeats slot 8's name under its own key.
TEST_F(MoxbarPresetProvider, ReportsEveryPresetWithPluginIdAndFactoryFlag)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(mProvider->init(mProvider));
  Receiver receiver;
  EXPECT_TRUE(Metadata(receiver));
  ASSERT_EQ(receiver.mCalls.size(), 17u * 3);
  EXPECT_EQ(receiver.mCalls[0], "begin:Default:0");
  EXPECT_EQ(receiver.mCalls[1], "id:clap:" + mId);
  EXPECT_EQ(receiver.mCalls[2], "flags:1");
  EXPECT_EQ(receiver.mCalls[8 * 3], "begin:Piano in the Cave:8");
  EXPECT_EQ(receiver.mCalls[11 * 3], "begin:Piano in the Cave:11");
  EXPECT_EQ(receiver.mCalls[16 * 3], "begin:Under Water:16");
}

// Refusing at index 2: presets 0 and 1 give 3 calls each, making 6, then the refused begin is call
// 7 at index 6. Nothing follows it, and get_metadata returns false.
TEST_F(MoxbarPresetProvider, ARefusedPresetEndsTheListing)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(mProvider->init(mProvider));
  Receiver receiver;
  receiver.mRefuseAt = 2;
  EXPECT_FALSE(Metadata(receiver));
  ASSERT_EQ(receiver.mCalls.size(), 7u); // two complete presets, then the refused begin
  EXPECT_EQ(receiver.mCalls[6], "begin:Drum Stutter:2");
}

// Without set_flags each preset gives only begin and id: 17 times 2 is 34, so no preset is
// dropped.
TEST_F(MoxbarPresetProvider, AReceiverWithoutSetFlagsStillGetsEveryPreset)
{
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(mProvider->init(mProvider));
  Receiver receiver(false);
  EXPECT_TRUE(Metadata(receiver));
  EXPECT_EQ(receiver.mCalls.size(), 17u * 2);
}

// Before init, for a file-kind location and for a plugin-kind location with a path, the answer is
// false with no receiver call at all.
TEST_F(MoxbarPresetProvider, MetadataIsRefusedBeforeInitAndForOtherLocations)
{
  ASSERT_NE(Create(), nullptr);
  Receiver before;
  EXPECT_FALSE(Metadata(before));
  ASSERT_TRUE(mProvider->init(mProvider));
  Receiver file, located;
  EXPECT_FALSE(Metadata(file, CLAP_PRESET_DISCOVERY_LOCATION_FILE));
  EXPECT_FALSE(Metadata(located, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/presets"));
  EXPECT_TRUE(before.mCalls.empty());
  EXPECT_TRUE(file.mCalls.empty());
  EXPECT_TRUE(located.mCalls.empty());
}

// When the indexer refuses the location, init fails and the provider then behaves as if never
// initialised.
TEST_F(MoxbarPresetProvider, ARefusedLocationFailsInitAndListsNothing)
{
  mIndexer.mRecord.declare_location = [](const clap_preset_discovery_indexer_t*,
                                         const clap_preset_discovery_location_t*) { return false; };
  ASSERT_NE(Create(), nullptr);
  EXPECT_FALSE(mProvider->init(mProvider));
  Receiver receiver;
  EXPECT_FALSE(Metadata(receiver));
  EXPECT_TRUE(receiver.mCalls.empty());
}
} // namespace
