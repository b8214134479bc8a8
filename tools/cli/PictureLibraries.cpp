// The font and PNG libraries, opened when a command first calls them.
//
// Only `check --plot` draws text and writes a picture, through JUCE's graphics code,
// which calls FreeType and libpng. Linked as usual, both libraries (and what they load
// in turn) would be mapped and relocated in every run of the tool, `live` included,
// which runs for months beside the JACK server. Here each function JUCE calls is
// defined once and forwards to the real one, found in the library on its first call,
// so the link needs neither library and a process that draws nothing never loads them.
//
// The definitions below must match the libraries' own headers: C functions cannot be
// overloaded, so a parameter list that differs from its declaration does not compile.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// One shared library, opened on first use (thread-safe, once).
class Library
{
public:
    explicit Library (const char* soname) : name (soname) {}

    template <typename Function>
    Function find (const char* symbol)
    {
        void* address = dlsym (handle(), symbol);
        if (address == nullptr)
            giveUp (symbol);
        return reinterpret_cast<Function> (address);
    }

private:
    void* handle() const
    {
        if (opened == nullptr)
            giveUp (nullptr);
        return opened;
    }

    [[noreturn]] void giveUp (const char* symbol) const
    {
        const char* reason = dlerror();
        std::fprintf (stderr, "tachyframe-cli: cannot %s %s%s%s: %s\n", symbol == nullptr ? "load" : "find", symbol == nullptr ? "" : symbol,
                      symbol == nullptr ? "" : " in ", name, reason != nullptr ? reason : "unknown error");
        std::exit (1);
    }

    const char* const name;
    void* const opened = dlopen (name, RTLD_NOW | RTLD_LOCAL);
};

Library& freetype()
{
    static Library library ("libfreetype.so.6");
    return library;
}

Library& libpng()
{
    static Library library ("libpng16.so.16");
    return library;
}

template <typename>
struct Signature;

template <typename Result, typename... Arguments>
struct Signature<Result (Arguments...)>
{
    using Return = Result;
};
}   // namespace

// Defines the function `name` as declared by its library's header: on its first call it
// finds the real one, then calls it with the same arguments.
#define TF_FORWARD(library, name, parameters, arguments)             \
 Signature<decltype (name)>::Return name parameters                  \
 {                                                                   \
  static const auto real = library().find<decltype (&name)> (#name); \
  return real arguments;                                             \
 }

extern "C"
{
TF_FORWARD (freetype, FT_Init_FreeType, (FT_Library * library), (library))
TF_FORWARD (freetype, FT_Done_FreeType, (FT_Library library), (library))
TF_FORWARD (freetype, FT_New_Face, (FT_Library library, const char* path, FT_Long index, FT_Face* face),
            (library, path, index, face))
TF_FORWARD (freetype, FT_Done_Face, (FT_Face face), (face))
TF_FORWARD (freetype, FT_Get_Char_Index, (FT_Face face, FT_ULong code), (face, code))
TF_FORWARD (freetype, FT_Get_First_Char, (FT_Face face, FT_UInt* glyph), (face, glyph))
TF_FORWARD (freetype, FT_Get_Next_Char, (FT_Face face, FT_ULong code, FT_UInt* glyph), (face, code, glyph))
TF_FORWARD (freetype, FT_Get_Kerning, (FT_Face face, FT_UInt left, FT_UInt right, FT_UInt mode, FT_Vector* kerning),
            (face, left, right, mode, kerning))
TF_FORWARD (freetype, FT_Load_Glyph, (FT_Face face, FT_UInt glyph, FT_Int32 flags), (face, glyph, flags))
TF_FORWARD (freetype, FT_Select_Charmap, (FT_Face face, FT_Encoding encoding), (face, encoding))
TF_FORWARD (freetype, FT_Set_Charmap, (FT_Face face, FT_CharMap charmap), (face, charmap))

TF_FORWARD (libpng, png_create_read_struct,
            (png_const_charp version, png_voidp errorPointer, png_error_ptr onError, png_error_ptr onWarning),
            (version, errorPointer, onError, onWarning))
TF_FORWARD (libpng, png_create_write_struct,
            (png_const_charp version, png_voidp errorPointer, png_error_ptr onError, png_error_ptr onWarning),
            (version, errorPointer, onError, onWarning))
TF_FORWARD (libpng, png_create_info_struct, (png_const_structrp png), (png))
TF_FORWARD (libpng, png_destroy_read_struct, (png_structpp png, png_infopp info, png_infopp endInfo), (png, info, endInfo))
TF_FORWARD (libpng, png_destroy_write_struct, (png_structpp png, png_infopp info), (png, info))
TF_FORWARD (libpng, png_set_longjmp_fn, (png_structrp png, png_longjmp_ptr jump, size_t size), (png, jump, size))
TF_FORWARD (libpng, png_set_error_fn, (png_structrp png, png_voidp errorPointer, png_error_ptr onError, png_error_ptr onWarning),
            (png, errorPointer, onError, onWarning))
TF_FORWARD (libpng, png_set_read_fn, (png_structrp png, png_voidp io, png_rw_ptr read), (png, io, read))
TF_FORWARD (libpng, png_set_write_fn, (png_structrp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush),
            (png, io, write, flush))
TF_FORWARD (libpng, png_get_io_ptr, (png_const_structrp png), (png))
TF_FORWARD (libpng, png_read_info, (png_structrp png, png_inforp info), (png, info))
TF_FORWARD (libpng, png_read_image, (png_structrp png, png_bytepp rows), (png, rows))
TF_FORWARD (libpng, png_read_end, (png_structrp png, png_inforp info), (png, info))
TF_FORWARD (libpng, png_get_IHDR,
            (png_const_structrp png, png_const_inforp info, png_uint_32* width, png_uint_32* height, int* bitDepth,
             int* colourType, int* interlace, int* compression, int* filter),
            (png, info, width, height, bitDepth, colourType, interlace, compression, filter))
TF_FORWARD (libpng, png_get_tRNS,
            (png_const_structrp png, png_inforp info, png_bytep* alpha, int* count, png_color_16p* colour),
            (png, info, alpha, count, colour))
TF_FORWARD (libpng, png_get_valid, (png_const_structrp png, png_const_inforp info, png_uint_32 flag), (png, info, flag))
TF_FORWARD (libpng, png_set_expand, (png_structrp png), (png))
TF_FORWARD (libpng, png_set_gray_to_rgb, (png_structrp png), (png))
TF_FORWARD (libpng, png_set_packing, (png_structrp png), (png))
TF_FORWARD (libpng, png_set_strip_16, (png_structrp png), (png))
TF_FORWARD (libpng, png_set_add_alpha, (png_structrp png, png_uint_32 filler, int flags), (png, filler, flags))
TF_FORWARD (libpng, png_set_shift, (png_structrp png, png_const_color_8p bits), (png, bits))
TF_FORWARD (libpng, png_set_IHDR,
            (png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int bitDepth, int colourType,
             int interlace, int compression, int filter),
            (png, info, width, height, bitDepth, colourType, interlace, compression, filter))
TF_FORWARD (libpng, png_set_sBIT, (png_const_structrp png, png_inforp info, png_const_color_8p bits), (png, info, bits))
TF_FORWARD (libpng, png_write_info, (png_structrp png, png_const_inforp info), (png, info))
TF_FORWARD (libpng, png_write_rows, (png_structrp png, png_bytepp rows, png_uint_32 count), (png, rows, count))
TF_FORWARD (libpng, png_write_end, (png_structrp png, png_inforp info), (png, info))
}
