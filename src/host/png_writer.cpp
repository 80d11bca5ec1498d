// PNG output through libpng.
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_factory.h"

namespace lyn::host {

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives between
// the setjmp and the calls that may jump.
bool write_rows(FILE* f, int width, int height, std::vector<png_bytep>& rows) {
    // Null handlers select libpng's own error handling, which jumps to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below lands here. Only the libpng structures are freed; the file
    // and the rows stay with the caller, which closes the file either way.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void write_png(const std::string& path, const machine::PixelFrame& frame) {
    const size_t w = static_cast<size_t>(frame.width), h = static_cast<size_t>(frame.height);
    // The sign tests come first because a negative size turns into a huge size_t in w and h.
    // Surplus pixels are ignored.
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < w * h)
        throw HostError("cannot write " + path + ": the frame is empty");
    std::vector<png_byte> rgb(w * h * 3);
    for (size_t i = 0; i < w * h; ++i) {
        uint32_t p = frame.pixels[i];
        // Red sits in bits 16-23: 00FF8040h becomes the bytes FFh, 80h, 40h, and the top byte is
        // dropped.
        rgb[i * 3 + 0] = static_cast<png_byte>(p >> 16);
        rgb[i * 3 + 1] = static_cast<png_byte>(p >> 8);
        rgb[i * 3 + 2] = static_cast<png_byte>(p);
    }
    std::vector<png_bytep> rows(h);
    // The row pointers point into rgb, so it must not be resized before the write is done.
    for (size_t y = 0; y < h; ++y) rows[y] = rgb.data() + y * w * 3;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw HostError("cannot write " + path + ": " + std::strerror(errno));
    bool ok = write_rows(f, frame.width, frame.height, rows);
    // fclose stands first so that it runs even after a failed write; it also reports errors from
    // flushing buffered data.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) throw HostError("cannot write " + path);
}

}  // namespace lyn::host
