// PNG decoding through libpng. libpng reports errors by longjmp, so the
// frame that calls setjmp holds nothing with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zorv_client/assets/images.hpp"

namespace zorv_client::assets {

namespace {

// Larger images are refused before anything is allocated for them.
constexpr std::uint64_t max_png_pixels = 64ull << 20;

// State that libpng hands back to the callbacks through its error and I/O pointers. One object
// serves both passes of decode_png_rgba, which rewinds offset between them.
struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
    // A fixed array, so on_error can keep the text without allocating; longer text is cut to fit.
    char message[256];
    // Held here rather than in the frame that calls setjmp, so that it
    // survives a longjmp with its value.
    png_bytep* row_pointers;
};

// libpng requires that an error handler does not return. The text is copied first, then control
// jumps to the setjmp of whichever of peek_size or decode is running.
void on_error(png_structp png, png_const_charp text) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(input->message, sizeof input->message, "%s", text);
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap. png_error does not return, so the
    // copy is not reached on short input.
    if (length > input->size - input->offset) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

// A bad checksum fails the decode on every chunk; libpng's default only
// warns about ancillary chunks and drops them.
void strict_checksums(png_structp png) { png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT); }

// Describes the rows after conversion, not as stored: a palette image 100 wide without
// transparency has row_bytes of 300.
struct Decoded {
    std::uint32_t width;
    std::uint32_t height;
    int color_type;
    std::size_t row_bytes;
};

// Decodes into `buffer`, sized beforehand by peek_size; 0 on success.
int decode(PngInput& input, Decoded& out, std::vector<std::uint8_t>& buffer) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, on_error, on_warning);
    if (!png) {
        std::snprintf(input.message, sizeof input.message, "cannot create PNG decoder");
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    // Set before setjmp, so that an error ahead of the malloc below frees a null pointer, which
    // does nothing.
    input.row_pointers = nullptr;
    // An error in the calls below resumes here with a non-zero result. png and info are not
    // changed between setjmp and such a jump, so both still hold good values for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(input.message, sizeof input.message, "cannot create PNG decoder");
        std::free(input.row_pointers);
        input.row_pointers = nullptr;
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return 1;
    }
    png_set_read_fn(png, &input, on_read);
    strict_checksums(png);
    png_read_info(png, info);
    // Expands palettes to RGB, low-depth grey to 8 bits and a transparency chunk to alpha. With
    // 16-bit samples cut to 8, a channel is one byte, as decode_png_rgba expects.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info; the sizes read before this call would
    // describe the stored format.
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.color_type = png_get_color_type(png, info);
    out.row_bytes = png_get_rowbytes(png, info);
    if (static_cast<std::uint64_t>(out.width) * out.height > max_png_pixels) png_error(png, "PNG image is too large");
    // The rows are written straight into buffer, so its size must match exactly.
    if (static_cast<std::uint64_t>(out.row_bytes) * out.height != buffer.size()) png_error(png, "PNG header changed");
    // Plain malloc, since a longjmp would skip a vector's destructor. Asking for at least one
    // entry makes a null result mean failure.
    input.row_pointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (out.height ? out.height : 1)));
    if (!input.row_pointers) png_error(png, "out of memory");
    for (std::uint32_t y = 0; y < out.height; ++y)
        input.row_pointers[y] = buffer.data() + static_cast<std::size_t>(y) * out.row_bytes;
    png_read_image(png, input.row_pointers);
    // Reads the chunks after the pixels too, so a bad checksum or a cut-off end still fails the
    // decode.
    png_read_end(png, nullptr);
    std::free(input.row_pointers);
    input.row_pointers = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

// Reads only the header to size the row buffer before decoding.
int peek_size(PngInput& input, std::uint64_t& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, on_error, on_warning);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return 1;
    }
    png_set_read_fn(png, &input, on_read);
    strict_checksums(png);
    png_read_info(png, info);
    // These conversions must match those in decode, or its buffer size check would reject the
    // image.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::uint64_t width = png_get_image_width(png, info);
    std::uint64_t height = png_get_image_height(png, info);
    if (width * height > max_png_pixels) png_error(png, "PNG image is too large");
    // An RGBA image of 100 by 50 gives 400 * 50 = 20000 bytes.
    bytes = static_cast<std::uint64_t>(png_get_rowbytes(png, info)) * height;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

}  // namespace

// Makes two passes over the same bytes, so that the vector is allocated here, outside the frames
// that a longjmp abandons.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes) {
    PngInput input{bytes.data(), bytes.size(), 0, {}, nullptr};
    std::uint64_t buffer_bytes = 0;
    if (peek_size(input, buffer_bytes) != 0) return std::unexpected(std::string(input.message));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(buffer_bytes));
    // The header pass moved the read position; decoding starts again from the signature.
    input.offset = 0;
    Decoded d{};
    if (decode(input, d, buffer) != 0) return std::unexpected(std::string(input.message));
    RgbaImage image;
    image.width = d.width;
    image.height = d.height;
    int channels = 0;
    switch (d.color_type) {
        case PNG_COLOR_TYPE_GRAY: channels = 1; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        default: return std::unexpected(std::string("indexed PNG was not expanded"));
    }
    image.pixels.resize(static_cast<std::size_t>(d.width) * d.height * 4);
    for (std::uint32_t y = 0; y < d.height; ++y) {
        // Source rows advance by libpng's row size, output rows by four bytes a pixel without
        // padding.
        const std::uint8_t* row = buffer.data() + static_cast<std::size_t>(y) * d.row_bytes;
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * d.width * 4;
        for (std::uint32_t x = 0; x < d.width; ++x, out += 4) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
            // Grey is copied to all three colours, and formats without alpha become opaque.
            switch (channels) {
                case 1: out[0] = out[1] = out[2] = p[0], out[3] = 255; break;
                case 2: out[0] = out[1] = out[2] = p[0], out[3] = p[1]; break;
                case 3: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
                default: std::memcpy(out, p, 4);
            }
        }
    }
    return image;
}

}  // namespace zorv_client::assets
