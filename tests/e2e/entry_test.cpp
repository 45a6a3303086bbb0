// The bundle's entry and factories as a host meets them: reference-counted
// init/deinit, factory ids, the descriptor, and the creation rules. These
// tests drive the raw entry, so each leaves it uninitialised again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ClapHost.h"
#include "ClapModule.h"

namespace
{
class MoxbarEntry : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mModule.Open(MOXBAR_CLAP_PATH);
    mEntry = mModule.Entry();
    ASSERT_NE(mEntry, nullptr);
  }

  const void* Factory(const char* id) { return mEntry->get_factory(id); }
  const clap_plugin_factory_t* PluginFactory()
  {
    return static_cast<const clap_plugin_factory_t*>(Factory(CLAP_PLUGIN_FACTORY_ID));
  }
  const clap_preset_discovery_factory_t* PresetFactory()
  {
    return static_cast<const clap_preset_discovery_factory_t*>(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
  }

  ClapModule mModule;                         // opened, never initialised by the module itself
  const clap_plugin_entry_t* mEntry = nullptr; // the bundle's entry
  const std::string mPath = MOXBAR_CLAP_PATH;  // path handed to init
};

TEST_F(MoxbarEntry, EntryRecordCarriesCompatibleVersion)
{
  EXPECT_EQ(mEntry->clap_version.major, 1u);
  EXPECT_EQ(mEntry->clap_version.minor, 2u);
  EXPECT_EQ(mEntry->clap_version.revision, 10u);
}

TEST_F(MoxbarEntry, NullOrEmptyPathIsRefusedAndLeavesTheEntryUninitialised)
{
  EXPECT_FALSE(mEntry->init(nullptr));
  EXPECT_FALSE(mEntry->init(""));
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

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

TEST_F(MoxbarEntry, DeinitWithoutInitIsIgnored)
{
  mEntry->deinit();
  mEntry->deinit();
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  mEntry->deinit();
  EXPECT_EQ(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "the count restarted at 1";
}

TEST_F(MoxbarEntry, FactoryIdsAreMatchedExactly)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const void* presets = Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
  EXPECT_NE(presets, nullptr);
  EXPECT_EQ(Factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), presets);
  EXPECT_STREQ(CLAP_PRESET_DISCOVERY_FACTORY_ID, "clap.preset-discovery-factory/2");
  EXPECT_EQ(Factory("clap.preset-discovery-factory/3"), nullptr);
  EXPECT_EQ(Factory("clap.preset-discovery-factory"), nullptr);
  EXPECT_EQ(Factory("CLAP.PLUGIN-FACTORY"), nullptr);
  EXPECT_EQ(Factory(""), nullptr);
  EXPECT_EQ(Factory(nullptr), nullptr);
  EXPECT_NE(Factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
  mEntry->deinit();
}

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
  EXPECT_STREQ(desc->manual_url, "");
  ASSERT_NE(desc->url, nullptr);
  EXPECT_STREQ(desc->support_url, desc->url);
  ASSERT_NE(desc->features, nullptr);
  const char* const expected[] = {"audio-effect", "filter", "stereo"};
  for (int i = 0; i < 3; ++i)
  {
    ASSERT_NE(desc->features[i], nullptr) << i;
    EXPECT_STREQ(desc->features[i], expected[i]);
  }
  EXPECT_EQ(desc->features[3], nullptr);
  mEntry->deinit();
}

TEST_F(MoxbarEntry, CreationRefusesWrongIdsHostsAndVersions)
{
  ASSERT_TRUE(mEntry->init(mPath.c_str()));
  const clap_plugin_factory_t* factory = PluginFactory();
  const std::string id = factory->get_plugin_descriptor(factory, 0)->id;
  std::string otherCase = id;
  for (char& c : otherCase)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(otherCase, id);

  ClapHost host;
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), otherCase.c_str()), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), nullptr), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, nullptr, id.c_str()), nullptr);
  clap_host_t draftHost = *host.Record();
  draftHost.clap_version = {0, 9, 0};
  EXPECT_EQ(factory->create_plugin(factory, &draftHost, id.c_str()), nullptr);

  const clap_plugin_t* plugin = factory->create_plugin(factory, host.Record(), id.c_str());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
  plugin->destroy(plugin);
  mEntry->deinit();

  // And nothing once the entry is closed again.
  EXPECT_EQ(factory->create_plugin(factory, host.Record(), id.c_str()), nullptr);
}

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
    mRecord.declare_filetype = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) {
      return true;
    };
    mRecord.declare_location = [](const clap_preset_discovery_indexer_t* indexer,
                                  const clap_preset_discovery_location_t*) {
      ++static_cast<Indexer*>(indexer->indexer_data)->mLocations;
      return true;
    };
    mRecord.declare_soundpack = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) {
      return true;
    };
    mRecord.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };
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
  EXPECT_TRUE(provider->init(provider));
  EXPECT_EQ(indexer.mLocations, 1);
  EXPECT_TRUE(provider->init(provider)) << "a second init succeeds";
  EXPECT_EQ(indexer.mLocations, 1) << "without declaring again";
  EXPECT_EQ(provider->get_extension(provider, CLAP_EXT_PARAMS), nullptr);
  provider->destroy(provider);
  mEntry->deinit();
}
} // namespace
