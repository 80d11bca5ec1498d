# Sources generated at build time: the ROM font tables from the console fonts.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(LYN_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH "Directory of the PSF console fonts")
set(LYN_ROM_FONTS_CPP ${LYN_GENERATED_DIR}/rom_fonts_data.cpp)
file(GLOB LYN_CONSOLE_FONTS ${LYN_CONSOLE_FONT_DIR}/*-VGA8.psf.gz
  ${LYN_CONSOLE_FONT_DIR}/*-VGA14.psf.gz ${LYN_CONSOLE_FONT_DIR}/*-VGA16.psf.gz)
add_custom_command(
  OUTPUT ${LYN_ROM_FONTS_CPP}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_rom_fonts.py
          ${LYN_ROM_FONTS_CPP} ${LYN_CONSOLE_FONT_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_rom_fonts.py ${LYN_CONSOLE_FONTS}
  COMMENT "Generating the ROM font tables"
  VERBATIM)
add_custom_target(lyn_rom_fonts DEPENDS ${LYN_ROM_FONTS_CPP})

list(APPEND LYN_GENERATED_SOURCES ${LYN_ROM_FONTS_CPP})
list(APPEND LYN_GENERATED_DEPENDS lyn_rom_fonts)
