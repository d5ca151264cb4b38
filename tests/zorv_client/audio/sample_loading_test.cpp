// From a bundle's manifest to the sample table: which assets and files are
// taken, every refusal with its text, decoding at the device rate, and the
// impact variant list.
#include <gtest/gtest.h>

#include <functional>

#include "tests/zorv_client/audio/sound_bundle.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_client/audio/sample_loading.hpp"

namespace {

using namespace zorv_client::audio;
using zorv_client::audio_test::mono_wav;
using zorv_client::audio_test::SoundBundle;
namespace fs = std::filesystem;

// Order and repeats are kept, so one comparison checks which assets were taken, how often and in
// what order.
std::vector<std::string> ids_of(const std::vector<AudioSampleEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.asset_id);
    return ids;
}

// One bundle that must be refused. `build` fills a fresh bundle, and `message` gets that same
// bundle after the load, because one expected text contains its temporary root path and its read
// error.
struct Refusal {
    const char* name;
    std::function<void(SoundBundle&)> build;
    std::function<std::string(const SoundBundle&)> message;
};

std::string text(const char* s) { return s; }

TEST(AudioSampleEntries, RefusedBundlesNameTheirFault) {
    // Cases about an extra asset first add the full set of required keys, since a missing key is a
    // fault of its own. The second case excludes wheel_squeak before gun_empty, yet the text names
    // gun_fire_empty, so the order reported is not that of the exclusion list. The last bundle
    // lacks the required keys too, but having no audio samples is reported first.
    const Refusal cases[] = {
        {"no wheel squeak", [](SoundBundle& b) { b.required({keys::wheel_squeak}); },
         [](const SoundBundle&) { return text("audio bundle is missing required sample asset audio/wheel_squeak"); }},
        {"first missing key in order",
         [](SoundBundle& b) { b.required({keys::wheel_squeak, keys::gun_empty}); },
         [](const SoundBundle&) { return text("audio bundle is missing required sample asset audio/gun_fire_empty"); }},
        {"path escaping the root",
         [](SoundBundle& b) { b.required().sound("audio/extra", "sounds/../../x.wav", mono_wav({1}), "audio_sample", false); },
         [](const SoundBundle&) { return text("audio asset path sounds/../../x.wav is invalid: path escapes bundle root"); }},
        {"absolute path",
         [](SoundBundle& b) { b.required().sound("audio/extra", "/tmp/x.wav", mono_wav({1}), "audio_sample", false); },
         [](const SoundBundle&) { return text("audio asset path /tmp/x.wav is invalid: absolute paths are not allowed"); }},
        {"no wav file",
         [](SoundBundle& b) { b.required().asset("audio/extra", "audio_sample", {{"primary_wav", "sounds/x.ogg", "ogg", {1}}}); },
         [](const SoundBundle&) { return text("audio asset audio/extra is missing a wav sample file"); }},
        {"no files at all", [](SoundBundle& b) { b.required().asset("audio/extra", "audio_sample", {}); },
         [](const SoundBundle&) { return text("audio asset audio/extra is missing a wav sample file"); }},
        {"profile naming a missing asset",
         [](SoundBundle& b) { b.required().audio_profile({"audio/engine_loop_primary", "audio/nowhere"}); },
         [](const SoundBundle&) { return text("audio profile references missing asset audio/nowhere"); }},
        {"file not on disk",
         [](SoundBundle& b) { b.required().sound("audio/extra", "sounds/gone.wav", mono_wav({1}), "audio_sample", false); },
         [](const SoundBundle& b) {
             // The reason for a failed read is taken from the bundle's own reader instead of being
             // spelled out, so the test pins only the prefix, the resolved path and the fact that
             // the reader's text is passed on.
             auto read = b.write().read_declared_file("sounds/gone.wav");
             return "failed to decode audio sample " + (b.root() / "sounds/gone.wav").string() + ": " + read.error();
         }},
        {"no sound assets", [](SoundBundle& b) { b.asset("mesh/a", "obj", {{"mesh_obj", "a.obj", "obj", {1}}}); },
         [](const SoundBundle&) { return text("no audio samples in bundle"); }},
    };
    for (const auto& c : cases) {
        // A new bundle for each case keeps the assets of one fault out of the next.
        SoundBundle bundle;
        c.build(bundle);
        auto entries = load_audio_sample_entries(bundle.write());
        ASSERT_FALSE(entries.has_value()) << c.name;
        EXPECT_EQ(entries.error().message(), c.message(bundle)) << c.name;
    }
}

// The directory "absent" is never created inside the temporary one, so loading the manifest itself
// fails. The text must equal that of a direct load_manifest call, with nothing added around it.
TEST(AudioSampleEntries, AManifestErrorKeepsItsOwnText) {
    zorv_assets_test::TempDir dir;
    zorv_assets::AssetBundleLocator locator(dir.path() / "absent");
    auto entries = load_audio_sample_entries(locator);
    ASSERT_FALSE(entries.has_value());
    EXPECT_TRUE(std::holds_alternative<AudioLoadError::Manifest>(entries.error().value));
    EXPECT_EQ(entries.error().message(), zorv_assets::load_manifest(locator).error().message());
}

TEST(AudioSampleEntries, TheFirstProfileBindingChoosesAndOrdersTheAssets) {
    SoundBundle bundle;
    bundle.required()
        .sound("audio/impact_variant_b", "sounds/b.wav", mono_wav({7}))
        .asset("mesh/not_a_sound", "obj", {{"mesh_obj", "a.obj", "obj", {1}}});
    // wheel_squeak is listed twice here and a third time by the loop over the required keys. Its
    // first position counts, so it leads the result and the two later mentions add nothing.
    std::vector<std::string> listed = {"audio/wheel_squeak", "mesh/not_a_sound", "audio/wheel_squeak"};
    for (auto key : keys::required) listed.emplace_back(key);
    bundle.audio_profile(listed);
    auto entries = load_audio_sample_entries(bundle.write());
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    std::vector<std::string> expected = {"audio/wheel_squeak"};
    // The other required keys follow in their usual order; wheel_squeak is skipped because it
    // already stands at the front.
    for (auto key : keys::required)
        if (key != keys::wheel_squeak) expected.emplace_back(key);
    EXPECT_EQ(ids_of(*entries), expected) << "listed once each, other kinds skipped, variant b not listed";
}

// A profile that binds no ids must act like no profile at all, not like a choice of zero assets.
TEST(AudioSampleEntries, WithoutProfileIdsEveryAudioSampleIsTakenInManifestOrder) {
    for (bool empty_binding : {false, true}) {
        SoundBundle bundle;
        // Added before the required keys on purpose: sorting by id would not leave
        // "audio/zz_first" in front, so finding it there shows that manifest order is kept.
        bundle.sound("audio/zz_first", "sounds/zz.wav", mono_wav({1})).required();
        if (empty_binding) bundle.audio_profile({});
        auto entries = load_audio_sample_entries(bundle.write());
        ASSERT_TRUE(entries.has_value()) << entries.error().message();
        EXPECT_EQ(entries->size(), keys::required.size() + 1) << empty_binding;
        EXPECT_EQ(entries->front().asset_id, "audio/zz_first") << empty_binding;
    }
}

// In by_role the "sample" file wins although a wav preview is listed before it. In first_wav no
// file has that role and the primary one is ogg, so the first file of wav format is taken,
// whatever its role. The "./" and "sub/../" parts must be gone from the resolved paths.
TEST(AudioSampleEntries, PicksTheWavFileAndResolvesItsPath) {
    SoundBundle bundle;
    bundle.required()
        .asset("audio/by_role", "audio_sample",
               {{"preview", "sounds/preview.wav", "wav", mono_wav({1})},
                {"sample", "sounds/./by_role.wav", "wav", mono_wav({2})}})
        .asset("audio/first_wav", "audio_sample",
               {{"primary_wav", "sounds/first.ogg", "ogg", {0}},
                {"preview", "sounds/sub/../first.wav", "wav", mono_wav({3})},
                {"other", "sounds/second.wav", "wav", mono_wav({4})}});
    auto locator = bundle.write();
    auto manifest = zorv_assets::load_manifest(locator);
    ASSERT_TRUE(manifest.has_value());
    // The result of find_asset is dereferenced without a check, so the id must match one built
    // above.
    auto by_role = audio_entry_for_asset(locator, *zorv_assets::find_asset(*manifest, "audio/by_role"));
    ASSERT_TRUE(by_role.has_value()) << by_role.error().message();
    EXPECT_EQ(by_role->path, bundle.root() / "sounds" / "by_role.wav");
    // Each candidate file holds a different sample value, so comparing bytes shows which one was
    // read.
    EXPECT_EQ(by_role->bytes, mono_wav({2}));
    auto first = audio_entry_for_asset(locator, *zorv_assets::find_asset(*manifest, "audio/first_wav"));
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->path, bundle.root() / "sounds" / "first.wav");
    EXPECT_EQ(first->bytes, mono_wav({3}));
}

TEST(AudioSampleDecoding, DecodesEveryEntryAtTheDeviceRate) {
    // Entries without an explicit rate use mono_wav's default of 44,100 Hz, which is the device
    // rate here, so only audio/a is resampled. The repeated ids cover both outcomes of a
    // duplicate: replaced by a later file with frames, kept when the later file has none.
    const std::vector<AudioSampleEntry> entries = {
        {"audio/a", "a.wav", mono_wav({0, 16384, 0}, 22050)},
        {"audio/empty", "empty.wav", mono_wav({})},
        {"audio/b", "b1.wav", mono_wav({100})},
        {"audio/b", "b2.wav", mono_wav({16384})},  // the later entry wins
        {"audio/c", "c.wav", mono_wav({8192})},
        {"audio/c", "c_empty.wav", mono_wav({})},  // without frames: the earlier stays
    };
    auto table = decode_audio_samples(entries, 44100);
    ASSERT_TRUE(table.has_value()) << table.error().message();
    // An entry without frames gets no key, and a repeated id is listed once.
    EXPECT_EQ(table->keys().keys(), (std::vector<std::string>{"audio/a", "audio/b", "audio/c"}));
    auto a = table->find("audio/a");
    // The source is 0, 0.5, 0 at half the device rate, so three frames become six. The odd
    // positions are midpoints, 0.25 each, and the last output repeats the final frame because
    // nothing follows it.
    EXPECT_EQ(std::vector<float>(a.begin(), a.end()), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.25f, 0.0f, 0.0f}));
    // 16384 / 32768 is 0.5; the replaced entry's value of 100 would give about 0.003.
    EXPECT_EQ(table->find("audio/b")[0], 0.5f);
    EXPECT_EQ(table->find("audio/c")[0], 0.25f);
    // Looking up an id that has no key gives an empty range, not an error.
    EXPECT_TRUE(table->find("audio/empty").empty());
}

// The first entry is valid, but a single failure gives up the whole table instead of returning the
// part already decoded. The text carries the failing entry's path as given. That file has no data
// chunk either, yet the bit depth is what gets reported.
TEST(AudioSampleDecoding, OneBrokenFileFailsAll) {
    const std::vector<AudioSampleEntry> entries = {
        {"audio/a", "root/a.wav", mono_wav({1})},
        {"audio/b", "root/sounds/b.wav", sound_generator::encode_riff_wave({{"fmt ", sound_generator::fmt_body(1, 1, 8000, 1, 8)}})},
    };
    auto table = decode_audio_samples(entries, 44100);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().message(),
              "failed to decode audio sample root/sounds/b.wav: unsupported WAV bit depth 8; expected 16-bit PCM");
}

TEST(ImpactVariants, SortedUniqueAndNeverEmpty) {
    // Path and bytes stay empty, since the expected lists depend on the ids alone.
    auto entry = [](std::string id) { return AudioSampleEntry{std::move(id), {}, {}}; };
    const std::vector<AudioSampleEntry> several = {entry("audio/impact_variant_c"), entry("audio/gun_fire_primary"),
                                                   entry("audio/impact_variant_a"), entry("audio/impact_variant_c"),
                                                   entry("audio/impact_variant_b")};
    EXPECT_EQ(impact_variant_list(several),
              (std::vector<std::string>{"audio/impact_variant_a", "audio/impact_variant_b", "audio/impact_variant_c"}));
    // With no impact variant among the entries the list falls back to variant a, even though no
    // such entry was given, so a caller can pick from it without an empty case.
    EXPECT_EQ(impact_variant_list(std::vector<AudioSampleEntry>{entry("audio/wheel_squeak")}),
              (std::vector<std::string>{"audio/impact_variant_a"}));
}

}  // namespace
