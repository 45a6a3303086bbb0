// Layout checks of our CLAP declarations against the standard's x86-64
// layout: a host built on any other 1.x declaration must read our records.
#include "clap/clap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

static_assert(sizeof(void*) == 8, "layouts below are the x86-64 ones");

static_assert(sizeof(clap_version_t) == 12, "");
static_assert(sizeof(clap_plugin_entry_t) == 40, "");
static_assert(offsetof(clap_plugin_entry_t, init) == 16, "");
static_assert(offsetof(clap_plugin_entry_t, get_factory) == 32, "");

static_assert(sizeof(clap_host_t) == 88, "");
static_assert(offsetof(clap_host_t, host_data) == 16, "");
static_assert(offsetof(clap_host_t, get_extension) == 56, "");
static_assert(offsetof(clap_host_t, request_callback) == 80, "");

static_assert(sizeof(clap_plugin_descriptor_t) == 88, "");
static_assert(offsetof(clap_plugin_descriptor_t, id) == 16, "");
static_assert(offsetof(clap_plugin_descriptor_t, features) == 80, "");

static_assert(sizeof(clap_plugin_t) == 96, "");
static_assert(offsetof(clap_plugin_t, init) == 16, "");
static_assert(offsetof(clap_plugin_t, process) == 72, "");
static_assert(offsetof(clap_plugin_t, on_main_thread) == 88, "");

static_assert(sizeof(clap_plugin_factory_t) == 24, "");

static_assert(sizeof(clap_audio_buffer_t) == 32, "");
static_assert(offsetof(clap_audio_buffer_t, channel_count) == 16, "");
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == 24, "");

static_assert(sizeof(clap_process_t) == 64, "");
static_assert(offsetof(clap_process_t, frames_count) == 8, "");
static_assert(offsetof(clap_process_t, transport) == 16, "");
static_assert(offsetof(clap_process_t, audio_inputs_count) == 40, "");
static_assert(offsetof(clap_process_t, in_events) == 48, "");
static_assert(offsetof(clap_process_t, out_events) == 56, "");

static_assert(sizeof(clap_event_header_t) == 16, "");
static_assert(offsetof(clap_event_header_t, space_id) == 8, "");
static_assert(offsetof(clap_event_header_t, type) == 10, "");
static_assert(sizeof(clap_event_note_t) == 40, "");
static_assert(offsetof(clap_event_note_t, velocity) == 32, "");
static_assert(sizeof(clap_event_param_value_t) == 56, "");
static_assert(offsetof(clap_event_param_value_t, param_id) == 16, "");
static_assert(offsetof(clap_event_param_value_t, cookie) == 24, "");
static_assert(offsetof(clap_event_param_value_t, note_id) == 32, "");
static_assert(offsetof(clap_event_param_value_t, key) == 40, "");
static_assert(offsetof(clap_event_param_value_t, value) == 48, "");
static_assert(sizeof(clap_event_param_mod_t) == 56, "");
static_assert(offsetof(clap_event_param_mod_t, amount) == 48, "");
static_assert(sizeof(clap_event_param_gesture_t) == 20, "");
static_assert(sizeof(clap_event_transport_t) == 104, "");
static_assert(offsetof(clap_event_transport_t, song_pos_beats) == 24, "");
static_assert(offsetof(clap_event_transport_t, bar_number) == 96, "");
static_assert(sizeof(clap_event_midi_t) == 24, "");
static_assert(sizeof(clap_event_midi_sysex_t) == 40, "");
static_assert(sizeof(clap_event_midi2_t) == 36, "");
static_assert(sizeof(clap_input_events_t) == 24, "");
static_assert(sizeof(clap_output_events_t) == 16, "");

static_assert(sizeof(clap_istream_t) == 16, "");
static_assert(sizeof(clap_ostream_t) == 16, "");

static_assert(sizeof(clap_param_info_t) == 1320, "");
static_assert(offsetof(clap_param_info_t, cookie) == 8, "");
static_assert(offsetof(clap_param_info_t, name) == 16, "");
static_assert(offsetof(clap_param_info_t, module) == 272, "");
static_assert(offsetof(clap_param_info_t, min_value) == 1296, "");
static_assert(offsetof(clap_param_info_t, default_value) == 1312, "");
static_assert(sizeof(clap_plugin_params_t) == 48, "");
static_assert(sizeof(clap_host_params_t) == 24, "");

static_assert(sizeof(clap_audio_port_info_t) == 288, "");
static_assert(offsetof(clap_audio_port_info_t, flags) == 260, "");
static_assert(offsetof(clap_audio_port_info_t, port_type) == 272, "");
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == 280, "");

static_assert(sizeof(clap_audio_ports_config_t) == 304, "");
static_assert(offsetof(clap_audio_ports_config_t, input_port_count) == 260, "");
static_assert(offsetof(clap_audio_ports_config_t, has_main_input) == 268, "");
static_assert(offsetof(clap_audio_ports_config_t, main_input_channel_count) == 272, "");
static_assert(offsetof(clap_audio_ports_config_t, main_input_port_type) == 280, "");
static_assert(offsetof(clap_audio_ports_config_t, has_main_output) == 288, "");
static_assert(offsetof(clap_audio_ports_config_t, main_output_channel_count) == 292, "");
static_assert(offsetof(clap_audio_ports_config_t, main_output_port_type) == 296, "");

static_assert(sizeof(clap_window_t) == 16, "");
static_assert(sizeof(clap_gui_resize_hints_t) == 12, "");
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4, "");
static_assert(sizeof(clap_plugin_gui_t) == 15 * 8, "");
static_assert(sizeof(clap_host_gui_t) == 5 * 8, "");

static_assert(sizeof(clap_preset_discovery_location_t) == 32, "");
static_assert(offsetof(clap_preset_discovery_location_t, kind) == 16, "");
static_assert(sizeof(clap_preset_discovery_provider_descriptor_t) == 40, "");
static_assert(sizeof(clap_preset_discovery_provider_t) == 48, "");
static_assert(sizeof(clap_preset_discovery_indexer_t) == 88, "");
static_assert(offsetof(clap_preset_discovery_indexer_t, indexer_data) == 48, "");
static_assert(sizeof(clap_preset_discovery_metadata_receiver_t) == 11 * 8, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, set_flags) == 40, "");
static_assert(sizeof(clap_preset_discovery_soundpack_t) == 64, "");
static_assert(sizeof(clap_universal_plugin_id_t) == 16, "");

static_assert(sizeof(clap_plugin_state_t) == 16, "");
static_assert(sizeof(clap_plugin_audio_ports_config_t) == 24, "");
static_assert(sizeof(clap_host_timer_support_t) == 16, "");
static_assert(sizeof(clap_host_posix_fd_support_t) == 24, "");

TEST(ClapAbi, VersionIsOnePointTwoPointTen)
{
  EXPECT_EQ(CLAP_VERSION.major, 1u);
  EXPECT_EQ(CLAP_VERSION.minor, 2u);
  EXPECT_EQ(CLAP_VERSION.revision, 10u);
  EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
  EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 1, 6}));
  EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 19, 0}));
}

TEST(ClapAbi, IdsAreTheStandardStrings)
{
  EXPECT_STREQ(CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory");
  EXPECT_STREQ(CLAP_PRESET_DISCOVERY_FACTORY_ID, "clap.preset-discovery-factory/2");
  EXPECT_STREQ(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT, "clap.preset-discovery-factory/draft-2");
  EXPECT_STREQ(CLAP_EXT_PRESET_LOAD, "clap.preset-load");
  EXPECT_STREQ(CLAP_EXT_PRESET_LOAD_COMPAT, "clap.preset-load.draft/2");
  EXPECT_STREQ(CLAP_EXT_PARAMS, "clap.params");
  EXPECT_STREQ(CLAP_EXT_STATE, "clap.state");
  EXPECT_STREQ(CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config");
  EXPECT_STREQ(CLAP_EXT_TIMER_SUPPORT, "clap.timer-support");
  EXPECT_STREQ(CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support");
  EXPECT_STREQ(CLAP_EXT_THREAD_CHECK, "clap.thread-check");
  EXPECT_EQ(CLAP_EVENT_PARAM_VALUE, 5);
  EXPECT_EQ(CLAP_EVENT_PARAM_GESTURE_END, 8);
  EXPECT_EQ(CLAP_PARAM_IS_ENUM, 1 << 16);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, 1);
}
