/*
 * Checks the frame dump from its switch in the environment down to the bytes of the picture. A
 * hook is made from a folder, an optional interval and a first frame; for a due frame it asks the
 * window for its output size, reads the pixels and writes a PNG under a name built from the frame
 * number and the render target. Most tests use a fake window with a known picture and faults that
 * can be set, and the last one uses a real window on the dummy driver. Outcomes are read from two
 * places, the folder's contents and the lines on the error stream.
 */
#include "zorv_client/diag/frame_dump.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "support/temp_dir.hpp"
#include "zorv_client/platform/video.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using zorv_client::testing::line_count;

using render_target::RenderTarget;
using testing::TempDir;
using Vars = std::map<std::string, std::string, std::less<>>;

// Sorted because a directory is listed in no fixed order. Temporary files are listed too, so
// comparing the whole list also proves that none was left behind.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FrameDump, SwitchedOnByAFolderWithItsModeInTheEnabledLine) {
    TempDir dir;
    const std::string d = (dir / "dumps" / "a").string();
    struct Case {
        Vars vars;
        std::string line;
    };
    // Spaces around the folder and the numbers are dropped, and a plus sign is accepted: " +30 "
    // gives 30. Zero, a negative number, a word or a number too large for 64 bits falls back to
    // the default, which is one capture after 120 frames. A blank folder counts as no folder.
    const Case cases[] = {
        {{{"ZORV_FRAME_DUMP_DIR", " " + d + " "}},
         "frame_dump enabled=1 dir=" + d + " every_n=once after_frames=120 target=1280x960\n"},
        {{{"ZORV_FRAME_DUMP_DIR", d}, {"ZORV_FRAME_DUMP_EVERY_N_FRAMES", "0"}, {"ZORV_FRAME_DUMP_AFTER_FRAMES", "abc"}},
         "frame_dump enabled=1 dir=" + d + " every_n=once after_frames=120 target=1280x960\n"},
        {{{"ZORV_FRAME_DUMP_DIR", d}, {"ZORV_FRAME_DUMP_EVERY_N_FRAMES", " +30 "}, {"ZORV_FRAME_DUMP_AFTER_FRAMES", "7"}},
         "frame_dump enabled=1 dir=" + d + " every_n=30 after_frames=7 target=1280x960\n"},
        {{{"ZORV_FRAME_DUMP_DIR", d}, {"ZORV_FRAME_DUMP_EVERY_N_FRAMES", "-3"}},
         "frame_dump enabled=1 dir=" + d + " every_n=once after_frames=120 target=1280x960\n"},
        {{{"ZORV_FRAME_DUMP_DIR", d}, {"ZORV_FRAME_DUMP_EVERY_N_FRAMES", "99999999999999999999"}},
         "frame_dump enabled=1 dir=" + d + " every_n=once after_frames=120 target=1280x960\n"},
        {{{"ZORV_FRAME_DUMP_DIR", "   "}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        auto hook = frame_dump_hook_from_env(Environment::from_map(c.vars), RenderTarget::hi_1280(), err);
        // An empty expected line also means that no hook is expected: the dump is then off and
        // says nothing.
        EXPECT_EQ(hook.has_value(), !c.line.empty());
        EXPECT_EQ(err.str(), c.line);
    }
    // Nothing in the test creates "dumps/a", so making the hook has to create the folder and its
    // parent.
    EXPECT_TRUE(std::filesystem::is_directory(d));

    // A plain file stands where a parent folder is needed, so the folder cannot be created. The
    // result is a "disabled" line and no hook.
    testing::write_file(dir / "file", "");
    std::ostringstream err;
    EXPECT_FALSE(frame_dump_hook_from_env(Environment::from_map({{"ZORV_FRAME_DUMP_DIR", (dir / "file" / "x").string()}}),
                                          RenderTarget::classic_640(), err));
    EXPECT_TRUE(err.str().starts_with("frame_dump disabled=1 dir=" + (dir / "file" / "x").string() + " error="));
}

// The number is padded to six digits but never cut: 120 becomes 000120, while the seven digits of
// 1234567 stay whole.
TEST(FrameDump, FileNamesPadTheFrameNumber) {
    EXPECT_EQ(FrameDumpHook::file_name(120, RenderTarget::classic_640()), "frame_000120_640x480.png");
    EXPECT_EQ(FrameDumpHook::file_name(1234567, RenderTarget::hi_1920()), "frame_1234567_1920x1440.png");
}

// A window whose output is a fixed picture.
class PictureWindow final : public platform::GameWindow {
public:
    // 4 x 2 pixels of 4 bytes each make a picture of 32 bytes.
    canvas::Size size{4, 2};
    // When set, asking for the output size fails with this text.
    std::optional<std::string> output_error;
    // Bytes missing from the end of the picture. It must not exceed the picture's size, or the
    // subtraction in read_output_rgba wraps round.
    std::size_t short_by = 0;
    // Pixels that do not compress, so that the PNG is about as large as
    // they are.
    bool noisy = false;

    // Capturing reads the output and has no need to draw, so a request for the canvas ends the
    // test run.
    canvas::Canvas& canvas() override { std::abort(); }
    canvas::Size window_size() const override { return size; }
    canvas::Size drawable_size() const override { return size; }
    Result set_window_size(canvas::Size) override { return {}; }
    void center() override {}
    void set_resizable(bool) override {}
    Result set_fullscreen(bool) override { return {}; }
    bool is_fullscreen() const override { return false; }
    Result set_logical_size(canvas::Size) override { return {}; }
    canvas::Size logical_size() const override { return size; }
    std::expected<canvas::Size, std::string> output_size() const override {
        if (output_error) return std::unexpected(*output_error);
        return size;
    }
    std::expected<platform::RendererInfo, std::string> renderer_info() const override { return {}; }
    std::expected<std::vector<std::uint8_t>, std::string> read_output_rgba(canvas::Size s) const override {
        std::vector<std::uint8_t> px;
        // The seed is fixed, so equal sizes give equal bytes on every call, and a test can call
        // this again to get the expected pixels. The multiplication wraps modulo 2^32, which is
        // well defined for unsigned values.
        std::uint32_t noise = 1;
        for (std::uint32_t i = 0; i < s.width * s.height; ++i) {
            noise = noise * 1664525u + 1013904223u;
            if (noisy) px.insert(px.end(), {static_cast<std::uint8_t>(noise >> 24), static_cast<std::uint8_t>(noise >> 16),
                                            static_cast<std::uint8_t>(noise >> 8), 255});
            else px.insert(px.end(), {static_cast<std::uint8_t>(i * 10), 20, 30, 255});
        }
        px.resize(px.size() - short_by);
        return px;
    }
    Result set_title(std::string_view) override { return {}; }
    void present() override {}
};

TEST(FrameDump, OnceModeCapturesOnlyTheDueFrameAsAnRgbaPng) {
    TempDir dir;
    // No interval means a single capture, here at frame 120.
    FrameDumpHook hook(dir.path().string(), std::nullopt, 120);
    PictureWindow window;
    std::ostringstream err;
    for (std::uint64_t frame = 0; frame < 300; ++frame) hook.capture(window, frame, RenderTarget::classic_640(), err);
    const auto path = dir / "frame_000120_640x480.png";
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"frame_000120_640x480.png"}));
    EXPECT_EQ(err.str(), "frame_dump wrote frame=120 path=" + path.string() + "\n");

    // libpng's simplified reader needs a zeroed structure with its version set. The first call
    // reads the header; the format has to be chosen before PNG_IMAGE_SIZE, which works out the
    // buffer from width, height and format: 4 x 2 x 4 = 32 bytes.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 2u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, *window.read_output_rgba(window.size));
}

TEST(FrameDump, EveryNthFrameAndFailuresAreReportedPerCapture) {
    TempDir dir;
    // With an interval the frame number alone decides: frames 0, 30 and 60 are captured, and the 7
    // neither delays the first capture nor shifts the others.
    FrameDumpHook hook(dir.path().string(), 30, 7);
    PictureWindow window;
    std::ostringstream err;
    for (std::uint64_t frame = 0; frame <= 60; ++frame) hook.capture(window, frame, RenderTarget::hi_1024(), err);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"frame_000000_1024x768.png", "frame_000030_1024x768.png",
                                                              "frame_000060_1024x768.png"}));
    struct Case {
        const char* name;
        void (*setup)(PictureWindow&);
        std::string error;
    };
    // The cases fail at successive steps of a capture: asking for the size, finding it empty, and
    // counting the pixel bytes, where 32 - 4 = 28 arrive.
    const Case cases[] = {
        {"no output size", [](PictureWindow& w) { w.output_error = "renderer lost"; },
         "cannot read the window's output size: renderer lost"},
        {"zero size", [](PictureWindow& w) { w.size = {0, 3}; }, "the window's output is empty"},
        {"short read", [](PictureWindow& w) { w.short_by = 4; },
         "short read of the window's pixels: got 28 bytes, expected 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureWindow broken;
        c.setup(broken);
        std::ostringstream failed;
        // Frame 90 is a multiple of 30 and so is due. The same hook serves all the cases, so a
        // failed capture does not stop it from trying again.
        hook.capture(broken, 90, RenderTarget::hi_1024(), failed);
        EXPECT_EQ(failed.str(), "frame_dump write_failed frame=90 path=" + (dir / "frame_000090_1024x768.png").string() +
                                    " error=" + c.error + "\n");
    }
    // The folder vanished: the file cannot be created.
    FrameDumpHook lost((dir / "gone").string(), std::nullopt, 0);
    std::ostringstream failed;
    lost.capture(window, 0, RenderTarget::classic_640(), failed);
    lost.capture(window, 1, RenderTarget::classic_640(), failed);  // not retried
    // Frame 0 used up the single capture although it failed, so frame 1 adds no second line.
    EXPECT_TRUE(failed.str().starts_with("frame_dump write_failed frame=0 ")) << failed.str();
    EXPECT_EQ(line_count(failed.str()), 1);
}

// A picture that cannot be written names the file and the step that failed,
// and leaves nothing behind: a folder that is gone (open), a device that
// is full (a write of a picture larger than the file's buffer, or the close
// that writes the last bytes of a small one: the temporary file is a link
// to /dev/full), a folder in the picture's place (rename).
TEST(FrameDump, AFailedWriteNamesItsFileAndTheStep) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    struct Case {
        const char* name;
        canvas::Size size;
        std::string folder;  // in the test's folder
        bool partial_on_full_device = false;
        bool folder_in_the_way = false;
        // The error, with FILE for the temporary file and PATH for the
        // picture's path.
        std::string error;
    };
    // Takes the wording from the system's own error category, so the expected texts do not depend
    // on the C library in use.
    const auto words = [](int error) { return std::error_code(error, std::generic_category()).message(); };
    // The size picks the step that fails. 256 x 256 noisy pixels hold 196,608 bytes of colour that
    // hardly compress, so the file's buffer overflows during the write. A picture of 4 x 2 stays
    // in the buffer until the close.
    const Case cases[] = {
        {"open", {4, 2}, "gone", false, false, "cannot open FILE for writing: " + words(ENOENT)},
        {"write", {256, 256}, "full", true, false, "cannot write FILE: " + words(ENOSPC)},
        {"close", {4, 2}, "full-at-close", true, false, "cannot close FILE: " + words(ENOSPC)},
        {"rename", {4, 2}, "taken", false, true, "cannot rename FILE to PATH: " + words(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / c.folder;
        const auto path = (folder / "frame_000000_640x480.png").string();
        const auto partial = path + ".partial";
        if (c.folder != "gone") std::filesystem::create_directories(folder);
        // The link has the temporary file's name, so opening it for writing succeeds and reaches
        // the device, where writes fail with ENOSPC.
        if (c.partial_on_full_device) std::filesystem::create_symlink("/dev/full", partial);
        // A file cannot be renamed over a folder, which gives EISDIR.
        if (c.folder_in_the_way) std::filesystem::create_directories(std::filesystem::path(path) / "inside");
        PictureWindow window;
        window.size = c.size;
        window.noisy = true;
        std::ostringstream err;
        FrameDumpHook(folder.string(), std::nullopt, 0).capture(window, 0, RenderTarget::classic_640(), err);

        std::string error = c.error;
        // Each expected error contains FILE, but just the rename error contains PATH, so only the
        // second search has to allow for no match.
        error.replace(error.find("FILE"), 4, partial);
        if (const auto at = error.find("PATH"); at != std::string::npos) error.replace(at, 4, path);
        EXPECT_EQ(err.str(), "frame_dump write_failed frame=0 path=" + path + " error=" + error + "\n");
        // symlink_status looks at the link itself and not at its target, so a link that is still
        // in place counts as left behind.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(partial))) << "left behind: " << partial;
    }
}

// The folder from the environment and the failure texts reach standard
// error with their controls escaped: neither can start a line of its own or
// act on the terminal.
TEST(FrameDump, EveryLineEscapesTheTextsItQuotes) {
    TempDir dir;
    // Holds a newline, an escape sequence and U+009B, a control character that UTF-8 encodes as C2
    // 9B. The literal is split because the "1" would otherwise be read as a further digit of \x9B.
    const std::string hostile = "d\nforged=1 \x1b[2J\xC2\x9B" "1m";
    const std::string shown = "d\\x0aforged=1 \\x1b[2J\\u009b1m";
    std::ostringstream err;
    const Vars vars = {{"ZORV_FRAME_DUMP_DIR", (dir / hostile).string()}, {"ZORV_FRAME_DUMP_AFTER_FRAMES", "0"}};
    auto hook = frame_dump_hook_from_env(Environment::from_map(vars), RenderTarget::classic_640(), err);
    ASSERT_TRUE(hook);
    PictureWindow window;
    hook->capture(window, 0, RenderTarget::classic_640(), err);
    PictureWindow broken;
    broken.output_error = hostile;
    // An interval of 1 makes any frame due, here frame 3. The hostile text now arrives through the
    // window's error and not through the folder.
    FrameDumpHook(dir.path().string(), 1, 0).capture(broken, 3, RenderTarget::classic_640(), err);
    testing::write_file(dir / "file", "");
    EXPECT_FALSE(frame_dump_hook_from_env(
        Environment::from_map({{"ZORV_FRAME_DUMP_DIR", (dir / "file" / hostile).string()}}), RenderTarget::classic_640(),
        err));

    const auto lines = testing::lines_of(err.str());
    // One line each for enabling, writing, the failed capture and the refused folder. A newline
    // that got through unescaped would raise the count.
    ASSERT_EQ(lines.size(), 4u) << err.str();
    EXPECT_EQ(lines[0],
              "frame_dump enabled=1 dir=" + (dir / shown).string() + " every_n=once after_frames=0 target=640x480");
    EXPECT_EQ(lines[1], "frame_dump wrote frame=0 path=" + (dir / shown / "frame_000000_640x480.png").string());
    EXPECT_EQ(lines[2], "frame_dump write_failed frame=3 path=" + (dir / "frame_000003_640x480.png").string() +
                            " error=cannot read the window's output size: " + shown);
    EXPECT_TRUE(lines[3].starts_with("frame_dump disabled=1 dir=" + (dir / "file" / shown).string() + " error="))
        << lines[3];
    // Escaping applies to the lines alone: the folder on disk keeps its raw name.
    EXPECT_TRUE(std::filesystem::exists(dir / hostile / "frame_000000_640x480.png"));
}

// The picture is written beside its path and renamed over it: a reader that
// has the earlier file open keeps it whole, never half of each; a picture
// that cannot take the path's place leaves nothing behind.
TEST(FrameDump, APictureTakesItsPathsPlaceWhole) {
    TempDir dir;
    const auto path = dir / "frame.png";
    testing::write_file(path, "an earlier picture");
    // Opened before the new picture is written but read after it. Writing into the old file in
    // place would change what this stream sees; a rename leaves the open file as it was.
    std::ifstream earlier(path, std::ios::binary);
    ASSERT_TRUE(earlier);
    const std::vector<std::uint8_t> rgba(4 * 2 * 4, 0x7f);
    ASSERT_TRUE(write_rgba_png(path.string(), 4, 2, rgba));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier picture");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 4u);
    // The image is not read to the end here, so what the first call allocated has to be freed by
    // hand; png_image_finish_read does that in the other tests.
    png_image_free(&image);
    // No "frame.png.partial" remains beside the picture.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"frame.png"}));

    // A folder in the way: the rename fails, and the picture written beside
    // it is removed.
    std::filesystem::create_directories(dir / "taken" / "inside");
    const auto failed = write_rgba_png((dir / "taken").string(), 4, 2, rgba);
    ASSERT_FALSE(failed);
    // The error names both paths, the temporary file and the one it could not replace.
    EXPECT_EQ(failed.error().message(), "cannot rename " + (dir / "taken.partial").string() + " to " +
                                            (dir / "taken").string() + ": " +
                                            std::error_code(EISDIR, std::generic_category()).message());
    // The folder in the way is still there, and "taken.partial" is gone.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"frame.png", "taken"}));
}

// The window library's dummy driver: the dump holds what the window shows.
TEST(FrameDump, CapturesTheDummyWindowOnce) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL looks at the driver variable when video starts, so it has to be set before this call.
    auto video = platform::VideoSystem::start();
    ASSERT_TRUE(video) << video.error();
    auto window = platform::open_game_window(*video, "dump", {640, 480}, false);
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE((*window)->set_logical_size({640, 480}));
    TempDir dir;
    std::ostringstream err;
    auto hook = frame_dump_hook_from_env(Environment::from_map({{"ZORV_FRAME_DUMP_DIR", dir.path().string()}}),
                                         RenderTarget::classic_640(), err);
    ASSERT_TRUE(hook);
    // Each frame is cleared to a colour whose red part is the frame number, so a pixel tells which
    // frame was captured. Running on to 121 shows that no second capture follows.
    for (std::uint64_t frame = 0; frame <= 121; ++frame) {
        canvas::Canvas& c = (*window)->canvas();
        c.set_draw_color({static_cast<std::uint8_t>(frame), 40, 200, 255});
        ASSERT_TRUE(c.clear());
        // Captured after drawing and before presenting, since SDL does not keep the back buffer's
        // contents valid after a present.
        hook->capture(**window, frame, RenderTarget::classic_640(), err);
        (*window)->present();
    }
    const auto path = dir / "frame_000120_640x480.png";
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"frame_000120_640x480.png"}));
    EXPECT_EQ(err.str(), "frame_dump enabled=1 dir=" + dir.path().string() +
                             " every_n=once after_frames=120 target=640x480\n"
                             "frame_dump wrote frame=120 path=" + path.string() + "\n");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // The first pixel is enough, as the clear fills the whole window with one colour: red 120
    // means frame 120.
    EXPECT_EQ((std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<std::uint8_t>{120, 40, 200, 255}));
}

}  // namespace
}  // namespace zorv_client
