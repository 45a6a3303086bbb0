// Layout checks of our CLAP declarations against the standard's x86-64
// layout: a host built on any other 1.x declaration must read our records.
#include "clap/clap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

// Every number below is an x86-64 layout with 8-byte pointers; on any other pointer size this
// assert stops the build first, with one clear message instead of dozens of offset mismatches.
static_assert(sizeof(void*) == 8, "layouts below are the x86-64 ones");

// Three 32-bit fields, major, minor and revision, with no padding: 3 × 4 = 12.
static_assert(sizeof(clap_version_t) == 12, "");
// The 12-byte version is padded to 16 so the first function pointer is 8-aligned; init at 16 and
// get_factory at 32 leave one 8-byte slot between them, and 32 + 8 = 40 closes the record.
static_assert(sizeof(clap_plugin_entry_t) == 40, "");
static_assert(offsetof(clap_plugin_entry_t, init) == 16, "");
static_assert(offsetof(clap_plugin_entry_t, get_factory) == 32, "");

// After the version padded to 16, every member is 8 bytes: host_data at 16 to get_extension at 56
// spans five slots, and request_callback at 80 plus 8 gives the size 88.
static_assert(sizeof(clap_host_t) == 88, "");
static_assert(offsetof(clap_host_t, host_data) == 16, "");
static_assert(offsetof(clap_host_t, get_extension) == 56, "");
static_assert(offsetof(clap_host_t, request_callback) == 80, "");

// Again a padded 16-byte version followed only by 8-byte members: (88 − 16) / 8 = 9 pointers, with
// id the first and features the last at 80.
static_assert(sizeof(clap_plugin_descriptor_t) == 88, "");
static_assert(offsetof(clap_plugin_descriptor_t, id) == 16, "");
static_assert(offsetof(clap_plugin_descriptor_t, features) == 80, "");

// No version here, so twelve 8-byte members with no padding give 12 × 8 = 96; init at 16 means two
// pointers precede it, and on_main_thread at 88 is the last.
static_assert(sizeof(clap_plugin_t) == 96, "");
static_assert(offsetof(clap_plugin_t, init) == 16, "");
static_assert(offsetof(clap_plugin_t, process) == 72, "");
static_assert(offsetof(clap_plugin_t, on_main_thread) == 88, "");

// Three 8-byte members; create_plugin, checked further down at 16, is the third.
static_assert(sizeof(clap_plugin_factory_t) == 24, "");

// Two buffer pointers at 0 and 8, then the 32-bit channel_count at 16 and one more 32-bit field,
// so the 64-bit constant_mask lands at 24 and ends at 32 with no padding.
static_assert(sizeof(clap_audio_buffer_t) == 32, "");
static_assert(offsetof(clap_audio_buffer_t, channel_count) == 16, "");
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == 24, "");

// A 64-bit field at 0, the 32-bit frames_count at 8, then 4 padding bytes so the transport pointer
// is 8-aligned at 16; the two 32-bit port counts share 40..48 and the event pointers follow at 48
// and 56.
static_assert(sizeof(clap_process_t) == 64, "");
static_assert(offsetof(clap_process_t, frames_count) == 8, "");
static_assert(offsetof(clap_process_t, transport) == 16, "");
static_assert(offsetof(clap_process_t, audio_inputs_count) == 40, "");
static_assert(offsetof(clap_process_t, in_events) == 48, "");
static_assert(offsetof(clap_process_t, out_events) == 56, "");

// Five small fields packed without padding: 32-bit size and time at 0 and 4, 16-bit space_id and
// type at 8 and 10, 32-bit flags at 12, so 16 in all; every event record below starts with this
// header, which is why their own fields begin at 16.
static_assert(sizeof(clap_event_header_t) == 16, "");
static_assert(offsetof(clap_event_header_t, space_id) == 8, "");
static_assert(offsetof(clap_event_header_t, type) == 10, "");
// After the header come the 32-bit note_id at 16 and 16-bit port_index, channel and key at 20, 22
// and 24; the double velocity needs 8-alignment, so byte 26 is padded up to 32, and 32 + 8 = 40.
static_assert(sizeof(clap_event_note_t) == 40, "");
static_assert(offsetof(clap_event_note_t, velocity) == 32, "");
// The 32-bit param_id at 16 is followed by 4 padding bytes so the cookie pointer sits at 24;
// note_id, port_index, channel and key fill 32..42, padding to 48 aligns the double value, and 48
// + 8 = 56.
static_assert(sizeof(clap_event_param_value_t) == 56, "");
static_assert(offsetof(clap_event_param_value_t, param_id) == 16, "");
static_assert(offsetof(clap_event_param_value_t, cookie) == 24, "");
static_assert(offsetof(clap_event_param_value_t, note_id) == 32, "");
static_assert(offsetof(clap_event_param_value_t, key) == 40, "");
static_assert(offsetof(clap_event_param_value_t, value) == 48, "");
// The same layout as the value event, with amount in the slot where value sits.
static_assert(sizeof(clap_event_param_mod_t) == 56, "");
static_assert(offsetof(clap_event_param_mod_t, amount) == 48, "");
// Header plus one 32-bit param_id: 16 + 4 = 20, and with nothing wider than 4 bytes the record is
// only 4-aligned, so no tail padding rounds it up to 24.
static_assert(sizeof(clap_event_param_gesture_t) == 20, "");
// The 32-bit flags at 16 are padded to 24 for the 64-bit fields; eight of those fill 24..88,
// bar_start takes 88..96, and the 32-bit bar_number at 96 plus two 16-bit signature fields at 100
// and 102 end exactly at 104.
static_assert(sizeof(clap_event_transport_t) == 104, "");
static_assert(offsetof(clap_event_transport_t, song_pos_beats) == 24, "");
static_assert(offsetof(clap_event_transport_t, bar_number) == 96, "");
// Two bytes at 16, the data bytes from 18, and the header's 4-byte alignment rounds the record up
// to 24.
static_assert(sizeof(clap_event_midi_t) == 24, "");
// The buffer pointer at 24 forces padding after the 16-bit field at 16; the 32-bit size at 32 ends
// at 36, and the pointer's 8-alignment rounds the record to 40.
static_assert(sizeof(clap_event_midi_sysex_t) == 40, "");
// Data starts at 20 after a 16-bit field and 2 padding bytes; 36 − 20 = 16 bytes of 32-bit words,
// and with only 4-byte alignment nothing follows.
static_assert(sizeof(clap_event_midi2_t) == 36, "");
// Records made only of pointers: 24 bytes is three of them and 16 is two, so get and try_push are
// each the last member.
static_assert(sizeof(clap_input_events_t) == 24, "");
static_assert(sizeof(clap_output_events_t) == 16, "");

static_assert(sizeof(clap_istream_t) == 16, "");
static_assert(sizeof(clap_ostream_t) == 16, "");

// The two char arrays dominate: name at 16 holds CLAP_NAME_SIZE = 256 bytes, so module starts at
// 16 + 256 = 272, and its CLAP_PATH_SIZE = 1024 bytes end at 1296, where the doubles min, max and
// default follow at 8-byte steps up to 1320.
static_assert(sizeof(clap_param_info_t) == 1320, "");
static_assert(offsetof(clap_param_info_t, cookie) == 8, "");
static_assert(offsetof(clap_param_info_t, name) == 16, "");
static_assert(offsetof(clap_param_info_t, module) == 272, "");
static_assert(offsetof(clap_param_info_t, min_value) == 1296, "");
static_assert(offsetof(clap_param_info_t, default_value) == 1312, "");
// Six function pointers, 6 × 8 = 48; the host side below holds three, 3 × 8 = 24.
static_assert(sizeof(clap_plugin_params_t) == 48, "");
static_assert(sizeof(clap_host_params_t) == 24, "");

// A 32-bit id at 0 and a 256-byte name at 4 end at 260, so flags and channel_count sit at 260 and
// 264 with no padding; port_type needs 8-alignment at 272, and the 32-bit in_place_pair at 280 is
// padded to 288.
static_assert(sizeof(clap_audio_port_info_t) == 288, "");
static_assert(offsetof(clap_audio_port_info_t, flags) == 260, "");
static_assert(offsetof(clap_audio_port_info_t, port_type) == 272, "");
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == 280, "");

// Same 260-byte head as the port info; the two port counts fill 260..268, a one-byte flag at 268
// is padded to 272 for the 32-bit count, which ends at 276 and is padded to 280 for the type
// pointer; the output side repeats this at 288, 292 and 296, ending at 304.
static_assert(sizeof(clap_audio_ports_config_t) == 304, "");
static_assert(offsetof(clap_audio_ports_config_t, input_port_count) == 260, "");
static_assert(offsetof(clap_audio_ports_config_t, has_main_input) == 268, "");
static_assert(offsetof(clap_audio_ports_config_t, main_input_channel_count) == 272, "");
static_assert(offsetof(clap_audio_ports_config_t, main_input_port_type) == 280, "");
static_assert(offsetof(clap_audio_ports_config_t, has_main_output) == 288, "");
static_assert(offsetof(clap_audio_ports_config_t, main_output_channel_count) == 292, "");
static_assert(offsetof(clap_audio_ports_config_t, main_output_port_type) == 296, "");

// A pointer at 0 then one 8-byte handle slot.
static_assert(sizeof(clap_window_t) == 16, "");
// One-byte fields up to preserve_aspect_ratio at 2, padding to 4, then two 32-bit ratio fields at
// 4 and 8: 4 + 8 = 12.
static_assert(sizeof(clap_gui_resize_hints_t) == 12, "");
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4, "");
// Tables of function pointers only, so their sizes are just counts: 15 entries on the plugin side,
// 5 on the host side.
static_assert(sizeof(clap_plugin_gui_t) == 15 * 8, "");
static_assert(sizeof(clap_host_gui_t) == 5 * 8, "");

// A 32-bit field at 0 is padded to 8 for the name pointer, and kind at 16 is padded likewise so
// location is 8-aligned at 24, giving 32.
static_assert(sizeof(clap_preset_discovery_location_t) == 32, "");
static_assert(offsetof(clap_preset_discovery_location_t, kind) == 16, "");
// The descriptor is a padded 16-byte version plus three pointers, 16 + 24 = 40; the provider is
// six pointers, 6 × 8 = 48, and the indexer's padded version leaves (88 − 16) / 8 = 9 pointer
// slots.
static_assert(sizeof(clap_preset_discovery_provider_descriptor_t) == 40, "");
static_assert(sizeof(clap_preset_discovery_provider_t) == 48, "");
static_assert(sizeof(clap_preset_discovery_indexer_t) == 88, "");
static_assert(offsetof(clap_preset_discovery_indexer_t, indexer_data) == 48, "");
// Eleven 8-byte members, 11 × 8 = 88.
static_assert(sizeof(clap_preset_discovery_metadata_receiver_t) == 11 * 8, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, set_flags) == 40, "");
// release_timestamp fills the soundpack's last 8 bytes, 56 + 8 = 64; the universal plugin id is
// two pointers.
static_assert(sizeof(clap_preset_discovery_soundpack_t) == 64, "");
static_assert(sizeof(clap_universal_plugin_id_t) == 16, "");

// Small extension tables: two pointers make 16 and three make 24.
static_assert(sizeof(clap_plugin_state_t) == 16, "");
static_assert(sizeof(clap_plugin_audio_ports_config_t) == 24, "");
static_assert(sizeof(clap_host_timer_support_t) == 16, "");
static_assert(sizeof(clap_host_posix_fd_support_t) == 24, "");

// Field order of the records a host reads or fills: a swapped pair of
// same-typed members keeps the size but moves an offset.
static_assert(offsetof(clap_plugin_descriptor_t, manual_url) == 48, "");
// With manual_url at 48 and support_url at 56, one slot at 64 lies before description at 72, so
// moving any of these strings to another slot fails here though sizeof stays 88.
static_assert(offsetof(clap_plugin_descriptor_t, support_url) == 56, "");
static_assert(offsetof(clap_plugin_descriptor_t, description) == 72, "");
// Lifecycle entries at their slots: activate 32, start_processing 48, reset 64, get_extension 80,
// each 16 bytes apart with one other function between.
static_assert(offsetof(clap_plugin_t, activate) == 32, "");
static_assert(offsetof(clap_plugin_t, start_processing) == 48, "");
static_assert(offsetof(clap_plugin_t, reset) == 64, "");
static_assert(offsetof(clap_plugin_t, get_extension) == 80, "");
// request_restart and request_process in consecutive slots 64 and 72, just before request_callback
// at 80.
static_assert(offsetof(clap_host_t, request_restart) == 64, "");
static_assert(offsetof(clap_host_t, request_process) == 72, "");
static_assert(offsetof(clap_plugin_factory_t, create_plugin) == 16, "");
// data64 at 8 places the 32-bit sample pointer first; swapping them would keep the size at 32 but
// hand the host the wrong sample width.
static_assert(offsetof(clap_audio_buffer_t, data64) == 8, "");
// audio_inputs before audio_outputs, and the counts at 40 and 44, pin the input-then-output order
// within each pair.
static_assert(offsetof(clap_process_t, audio_inputs) == 24, "");
static_assert(offsetof(clap_process_t, audio_outputs) == 32, "");
static_assert(offsetof(clap_process_t, audio_outputs_count) == 44, "");
// Four one-byte channels with blue last at 3, so the record is four packed bytes.
static_assert(sizeof(clap_color_t) == 4 && offsetof(clap_color_t, blue) == 3, "");

// The header's 32-bit time at 4 and flags at 12 pin where the 16-bit space_id and type pair at 8
// and 10 can sit.
static_assert(offsetof(clap_event_header_t, time) == 4, "");
static_assert(offsetof(clap_event_header_t, flags) == 12, "");
static_assert(offsetof(clap_event_note_t, note_id) == 16, "");
static_assert(offsetof(clap_event_note_t, port_index) == 20, "");
static_assert(offsetof(clap_event_note_t, channel) == 22, "");
static_assert(offsetof(clap_event_note_t, key) == 24, "");
// A 32-bit field at 16, note_id at 20, two 16-bit fields at 24 and 26, key at 28, then the double
// value aligned at 32: 32 + 8 = 40.
static_assert(sizeof(clap_event_note_expression_t) == 40, "");
static_assert(offsetof(clap_event_note_expression_t, note_id) == 20, "");
static_assert(offsetof(clap_event_note_expression_t, key) == 28, "");
static_assert(offsetof(clap_event_note_expression_t, value) == 32, "");
// port_index at 36 and channel at 38 fill the gap between note_id at 32 and key at 40.
static_assert(offsetof(clap_event_param_value_t, port_index) == 36, "");
static_assert(offsetof(clap_event_param_value_t, channel) == 38, "");
static_assert(offsetof(clap_event_param_gesture_t, param_id) == 16, "");
// flags at 16, tempo at 40 after the two song positions, loop starts at 56 and 72 each followed by
// its matching end, bar_start at 88 and the signature pair at 100 and 102.
static_assert(offsetof(clap_event_transport_t, flags) == 16, "");
static_assert(offsetof(clap_event_transport_t, tempo) == 40, "");
static_assert(offsetof(clap_event_transport_t, loop_start_beats) == 56, "");
static_assert(offsetof(clap_event_transport_t, loop_start_seconds) == 72, "");
static_assert(offsetof(clap_event_transport_t, bar_start) == 88, "");
static_assert(offsetof(clap_event_transport_t, tsig_num) == 100, "");
static_assert(offsetof(clap_event_transport_t, tsig_denom) == 102, "");
// MIDI data at 18 follows a 16-bit field directly, while the sysex buffer needs padding to 24 and
// the MIDI 2 words start at 20 after padding to 4-byte alignment.
static_assert(offsetof(clap_event_midi_t, data) == 18, "");
static_assert(offsetof(clap_event_midi_sysex_t, buffer) == 24, "");
static_assert(offsetof(clap_event_midi_sysex_t, size) == 32, "");
static_assert(offsetof(clap_event_midi2_t, data) == 20, "");
static_assert(offsetof(clap_input_events_t, get) == 16, "");
static_assert(offsetof(clap_output_events_t, try_push) == 8, "");

// flags at 4 shares the first 8 bytes with the 32-bit id, so cookie at 8 needs no padding;
// max_value at 1304 lies between min and default.
static_assert(offsetof(clap_param_info_t, flags) == 4, "");
static_assert(offsetof(clap_param_info_t, max_value) == 1304, "");
// get_value and value_to_text at 16 and 24 leave slot 32 free for another entry before flush at
// 40.
static_assert(offsetof(clap_plugin_params_t, get_value) == 16, "");
static_assert(offsetof(clap_plugin_params_t, value_to_text) == 24, "");
static_assert(offsetof(clap_plugin_params_t, flush) == 40, "");
static_assert(offsetof(clap_host_params_t, clear) == 8, "");
static_assert(offsetof(clap_host_params_t, request_flush) == 16, "");
// channel_count at 264 directly after flags at 260: both 32-bit, no padding.
static_assert(offsetof(clap_audio_port_info_t, channel_count) == 264, "");
static_assert(sizeof(clap_plugin_audio_ports_t) == 16, "");
static_assert(sizeof(clap_host_audio_ports_t) == 16, "");
static_assert(offsetof(clap_host_audio_ports_t, rescan) == 8, "");
static_assert(offsetof(clap_audio_ports_config_t, output_port_count) == 264, "");
static_assert(sizeof(clap_plugin_audio_ports_config_info_t) == 16, "");

// Both handles at 8 confirm they share one slot as a union; consecutive fields would put x11 at
// 16.
static_assert(offsetof(clap_window_t, cocoa) == 8 && offsetof(clap_window_t, x11) == 8, "");
static_assert(offsetof(clap_gui_resize_hints_t, preserve_aspect_ratio) == 2, "");
// create at 16 follows two entries, then set_scale 32, get_size 40, get_resize_hints 56, set_size
// 72, set_parent 80, suggest_title 96, show 104; the skipped multiples of 8 hold other entries, so
// inserting or removing one shifts every later check.
static_assert(offsetof(clap_plugin_gui_t, create) == 16, "");
static_assert(offsetof(clap_plugin_gui_t, set_scale) == 32, "");
static_assert(offsetof(clap_plugin_gui_t, get_size) == 40, "");
static_assert(offsetof(clap_plugin_gui_t, get_resize_hints) == 56, "");
static_assert(offsetof(clap_plugin_gui_t, set_size) == 72, "");
static_assert(offsetof(clap_plugin_gui_t, set_parent) == 80, "");
static_assert(offsetof(clap_plugin_gui_t, suggest_title) == 96, "");
static_assert(offsetof(clap_plugin_gui_t, show) == 104, "");
// request_resize at 8 is the host table's second entry and closed at 32 its fifth and last.
static_assert(offsetof(clap_host_gui_t, request_resize) == 8, "");
static_assert(offsetof(clap_host_gui_t, closed) == 32, "");
static_assert(offsetof(clap_host_posix_fd_support_t, unregister_fd) == 16, "");
static_assert(offsetof(clap_host_timer_support_t, unregister_timer) == 8, "");
// is_audio_thread, loaded, set and load each sit in the second 8-byte slot of their table.
static_assert(offsetof(clap_host_thread_check_t, is_audio_thread) == 8, "");
static_assert(offsetof(clap_host_preset_load_t, loaded) == 8, "");
static_assert(offsetof(clap_plugin_render_t, set) == 8, "");
static_assert(offsetof(clap_plugin_state_t, load) == 8, "");

static_assert(offsetof(clap_preset_discovery_location_t, name) == 8, "");
static_assert(offsetof(clap_preset_discovery_location_t, location) == 24, "");
// The provider descriptor's id at 16 follows its padded version, init at 16 in the provider
// follows two pointers, and get_metadata at 32 is two slots after init.
static_assert(offsetof(clap_preset_discovery_provider_descriptor_t, id) == 16, "");
static_assert(offsetof(clap_preset_discovery_provider_t, init) == 16, "");
static_assert(offsetof(clap_preset_discovery_provider_t, get_metadata) == 32, "");
// declare_location at 64 and get_extension at 80 in the indexer, and begin_preset 16,
// add_plugin_id 24, set_timestamps 64 and add_extra_info 80 in the receiver, pin the slot of each
// callback a host fills or calls.
static_assert(offsetof(clap_preset_discovery_indexer_t, declare_location) == 64, "");
static_assert(offsetof(clap_preset_discovery_indexer_t, get_extension) == 80, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, begin_preset) == 16, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, add_plugin_id) == 24, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, set_timestamps) == 64, "");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, add_extra_info) == 80, "");
static_assert(offsetof(clap_preset_discovery_soundpack_t, release_timestamp) == 56, "");
// The filetype is three pointers, 3 × 8 = 24; the discovery factory's create is its third slot at
// 16.
static_assert(sizeof(clap_preset_discovery_filetype_t) == 24, "");
static_assert(offsetof(clap_preset_discovery_factory_t, create) == 16, "");

TEST(ClapAbi, VersionIsOnePointTwoPointTen)
{
  EXPECT_EQ(CLAP_VERSION.major, 1u);
  EXPECT_EQ(CLAP_VERSION.minor, 2u);
  EXPECT_EQ(CLAP_VERSION.revision, 10u);
  EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
  EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 1, 6}));
  EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 19, 0}));
}

// Every id and name we declare, against the standard's spelling: a host
// built on the standard's own headers asks for exactly these strings.
struct StandardId
{
  const char* mLabel;    // test name
  const char* mDeclared; // our declaration
  const char* mStandard; // the standard's string
};

// What the case tried, in failure messages and test names.
void PrintTo(const StandardId& c, std::ostream* os)
{
  *os << c.mLabel;
}

// Each instantiation below feeds this fixture one declared string with its expected spelling;
// EXPECT_STREQ compares characters, so two macros reaching the same text through different
// pointers still pass.
class ClapAbiIds : public ::testing::TestWithParam<StandardId>
{
};

TEST_P(ClapAbiIds, IsTheStandardsSpelling)
{
  EXPECT_STREQ(GetParam().mDeclared, GetParam().mStandard);
}

// The last argument names each test after mLabel, so every label must be unique within a suite and
// use only letters, digits and underscores, or gtest rejects the generated names.
INSTANTIATE_TEST_SUITE_P(
    Factories, ClapAbiIds,
    ::testing::Values(StandardId{"PluginFactory", CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
                      StandardId{"PresetDiscoveryFactory", CLAP_PRESET_DISCOVERY_FACTORY_ID,
                                 "clap.preset-discovery-factory/2"},
                      StandardId{"PresetDiscoveryFactoryCompat", CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT,
                                 "clap.preset-discovery-factory/draft-2"}),
    [](const ::testing::TestParamInfo<StandardId>& param) { return std::string(param.param.mLabel); });

// Each Compat entry pins a draft spelling next to the final one, so both ids stay declared.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ClapAbiIds,
    ::testing::Values(
        StandardId{"AudioPorts", CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        StandardId{"AudioPortsConfig", CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config"},
        StandardId{"AudioPortsConfigInfo", CLAP_EXT_AUDIO_PORTS_CONFIG_INFO,
                   "clap.audio-ports-config-info/1"},
        StandardId{"AudioPortsConfigInfoCompat", CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT,
                   "clap.audio-ports-config-info/draft-0"},
        StandardId{"Gui", CLAP_EXT_GUI, "clap.gui"}, StandardId{"Latency", CLAP_EXT_LATENCY, "clap.latency"},
        StandardId{"Log", CLAP_EXT_LOG, "clap.log"}, StandardId{"Params", CLAP_EXT_PARAMS, "clap.params"},
        StandardId{"PosixFdSupport", CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
        StandardId{"PresetLoad", CLAP_EXT_PRESET_LOAD, "clap.preset-load/2"},
        StandardId{"PresetLoadCompat", CLAP_EXT_PRESET_LOAD_COMPAT, "clap.preset-load.draft/2"},
        StandardId{"Render", CLAP_EXT_RENDER, "clap.render"},
        StandardId{"State", CLAP_EXT_STATE, "clap.state"}, StandardId{"Tail", CLAP_EXT_TAIL, "clap.tail"},
        StandardId{"ThreadCheck", CLAP_EXT_THREAD_CHECK, "clap.thread-check"},
        StandardId{"TimerSupport", CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"}),
    [](const ::testing::TestParamInfo<StandardId>& param) { return std::string(param.param.mLabel); });

// The mono port type and the mono feature share the text "mono", and likewise for stereo; they
// still need separate labels because the label, not the string, names the test.
INSTANTIATE_TEST_SUITE_P(
    Names, ClapAbiIds,
    ::testing::Values(StandardId{"PortMono", CLAP_PORT_MONO, "mono"},
                      StandardId{"PortStereo", CLAP_PORT_STEREO, "stereo"},
                      StandardId{"WindowX11", CLAP_WINDOW_API_X11, "x11"},
                      StandardId{"WindowCocoa", CLAP_WINDOW_API_COCOA, "cocoa"},
                      StandardId{"WindowWin32", CLAP_WINDOW_API_WIN32, "win32"},
                      StandardId{"WindowWayland", CLAP_WINDOW_API_WAYLAND, "wayland"},
                      StandardId{"Instrument", CLAP_PLUGIN_FEATURE_INSTRUMENT, "instrument"},
                      StandardId{"AudioEffect", CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "audio-effect"},
                      StandardId{"NoteEffect", CLAP_PLUGIN_FEATURE_NOTE_EFFECT, "note-effect"},
                      StandardId{"NoteDetector", CLAP_PLUGIN_FEATURE_NOTE_DETECTOR, "note-detector"},
                      StandardId{"Analyzer", CLAP_PLUGIN_FEATURE_ANALYZER, "analyzer"},
                      StandardId{"Filter", CLAP_PLUGIN_FEATURE_FILTER, "filter"},
                      StandardId{"Phaser", CLAP_PLUGIN_FEATURE_PHASER, "phaser"},
                      StandardId{"Equalizer", CLAP_PLUGIN_FEATURE_EQUALIZER, "equalizer"},
                      StandardId{"Distortion", CLAP_PLUGIN_FEATURE_DISTORTION, "distortion"},
                      StandardId{"Delay", CLAP_PLUGIN_FEATURE_DELAY, "delay"},
                      StandardId{"Reverb", CLAP_PLUGIN_FEATURE_REVERB, "reverb"},
                      StandardId{"Utility", CLAP_PLUGIN_FEATURE_UTILITY, "utility"},
                      StandardId{"Mono", CLAP_PLUGIN_FEATURE_MONO, "mono"},
                      StandardId{"Stereo", CLAP_PLUGIN_FEATURE_STEREO, "stereo"},
                      StandardId{"Surround", CLAP_PLUGIN_FEATURE_SURROUND, "surround"}),
    [](const ::testing::TestParamInfo<StandardId>& param) { return std::string(param.param.mLabel); });

// CLAP_PARAM_IS_ENUM is bit 16, that is 65536, and the plugin location kind is 1, one above the
// file kind checked further down.
TEST(ClapAbi, EventAndFlagValuesNamedWithTheIds)
{
  EXPECT_EQ(CLAP_EVENT_PARAM_VALUE, 5);
  EXPECT_EQ(CLAP_EVENT_PARAM_GESTURE_END, 8);
  EXPECT_EQ(CLAP_PARAM_IS_ENUM, 1 << 16);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, 1);
}

TEST(ClapAbi, EnumerationValuesAreTheStandards)
{
  EXPECT_EQ(CLAP_CORE_EVENT_SPACE_ID, 0);
  // All 32 bits set, the largest uint32_t.
  EXPECT_EQ(CLAP_INVALID_ID, 0xFFFFFFFFu);
  EXPECT_EQ(CLAP_NAME_SIZE, 256);
  EXPECT_EQ(CLAP_PATH_SIZE, 1024);
  // 2147483648 is 2^31: beat and second positions are fixed-point integers with 31 fractional
  // bits, so one beat or one second equals this many units.
  EXPECT_EQ(CLAP_BEATTIME_FACTOR, 2147483648LL);
  EXPECT_EQ(CLAP_SECTIME_FACTOR, 2147483648LL);
  EXPECT_EQ(CLAP_TIMESTAMP_UNKNOWN, 0u);

  const int eventTypes[] = {CLAP_EVENT_NOTE_ON,           CLAP_EVENT_NOTE_OFF,
                            CLAP_EVENT_NOTE_CHOKE,        CLAP_EVENT_NOTE_END,
                            CLAP_EVENT_NOTE_EXPRESSION,   CLAP_EVENT_PARAM_VALUE,
                            CLAP_EVENT_PARAM_MOD,         CLAP_EVENT_PARAM_GESTURE_BEGIN,
                            CLAP_EVENT_PARAM_GESTURE_END, CLAP_EVENT_TRANSPORT,
                            CLAP_EVENT_MIDI,              CLAP_EVENT_MIDI_SYSEX,
                            CLAP_EVENT_MIDI2};
  // The thirteen event types are numbered 0 to 12 in the listed order, so each index must equal
  // its value; the bound 13 must change with the array.
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(eventTypes[i], i);
  // Event flags are single bits, 1 and 2, so they combine without overlap.
  EXPECT_EQ(CLAP_EVENT_IS_LIVE, 1);
  EXPECT_EQ(CLAP_EVENT_DONT_RECORD, 2);
  EXPECT_EQ(CLAP_NOTE_EXPRESSION_VOLUME, 0);
  EXPECT_EQ(CLAP_NOTE_EXPRESSION_PRESSURE, 6);
  // Transport flags are bit masks: tempo bit 0 is 1, time signature bit 3 is 8, playing bit 4 is
  // 16, pre-roll bit 7 is 128.
  EXPECT_EQ(CLAP_TRANSPORT_HAS_TEMPO, 1);
  EXPECT_EQ(CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 8);
  EXPECT_EQ(CLAP_TRANSPORT_IS_PLAYING, 16);
  EXPECT_EQ(CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL, 128);

  // The process status codes run from 0 to 4 in order, error first.
  EXPECT_EQ(CLAP_PROCESS_ERROR, 0);
  EXPECT_EQ(CLAP_PROCESS_CONTINUE, 1);
  EXPECT_EQ(CLAP_PROCESS_CONTINUE_IF_NOT_QUIET, 2);
  EXPECT_EQ(CLAP_PROCESS_TAIL, 3);
  EXPECT_EQ(CLAP_PROCESS_SLEEP, 4);

  // Port flags use bits 0 to 3; the rescan list flag is bit 5, that is 32.
  EXPECT_EQ(CLAP_AUDIO_PORT_IS_MAIN, 1);
  EXPECT_EQ(CLAP_AUDIO_PORT_SUPPORTS_64BITS, 2);
  EXPECT_EQ(CLAP_AUDIO_PORT_PREFERS_64BITS, 4);
  EXPECT_EQ(CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, 8);
  EXPECT_EQ(CLAP_AUDIO_PORTS_RESCAN_NAMES, 1);
  EXPECT_EQ(CLAP_AUDIO_PORTS_RESCAN_LIST, 32);

  // Parameter flags: bits 0 to 5 are 1 to 32, modulatable is bit 10 (1024) and requires-process
  // bit 15 (32768); the rescan and clear flags are separate masks with their own small bits.
  EXPECT_EQ(CLAP_PARAM_IS_STEPPED, 1);
  EXPECT_EQ(CLAP_PARAM_IS_PERIODIC, 2);
  EXPECT_EQ(CLAP_PARAM_IS_HIDDEN, 4);
  EXPECT_EQ(CLAP_PARAM_IS_READONLY, 8);
  EXPECT_EQ(CLAP_PARAM_IS_BYPASS, 16);
  EXPECT_EQ(CLAP_PARAM_IS_AUTOMATABLE, 32);
  EXPECT_EQ(CLAP_PARAM_IS_MODULATABLE, 1 << 10);
  EXPECT_EQ(CLAP_PARAM_REQUIRES_PROCESS, 1 << 15);
  EXPECT_EQ(CLAP_PARAM_RESCAN_VALUES, 1);
  EXPECT_EQ(CLAP_PARAM_RESCAN_TEXT, 2);
  EXPECT_EQ(CLAP_PARAM_RESCAN_INFO, 4);
  EXPECT_EQ(CLAP_PARAM_RESCAN_ALL, 8);
  EXPECT_EQ(CLAP_PARAM_CLEAR_ALL, 1);
  EXPECT_EQ(CLAP_PARAM_CLEAR_MODULATIONS, 4);

  // Log severities, render modes and preset location kinds are ordinals; the fd events and preset
  // content flags are single bits, 1, 2, 4 and 8.
  EXPECT_EQ(CLAP_LOG_DEBUG, 0);
  EXPECT_EQ(CLAP_LOG_ERROR, 3);
  EXPECT_EQ(CLAP_LOG_PLUGIN_MISBEHAVING, 6);
  EXPECT_EQ(CLAP_RENDER_REALTIME, 0);
  EXPECT_EQ(CLAP_RENDER_OFFLINE, 1);
  EXPECT_EQ(CLAP_POSIX_FD_READ, 1);
  EXPECT_EQ(CLAP_POSIX_FD_WRITE, 2);
  EXPECT_EQ(CLAP_POSIX_FD_ERROR, 4);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_LOCATION_FILE, 0);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 1);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, 2);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT, 4);
  EXPECT_EQ(CLAP_PRESET_DISCOVERY_IS_FAVORITE, 8);
}
