# Rendering of the icon artwork at build time. Every icon the program and its packages need is
# made from one SVG source (assets/icon.svg); no rendered image is kept in the repository. To add
# a size or a format (launcher PNGs, the Windows icon group), add a call for it.
find_program(CORVANE_RSVG_CONVERT rsvg-convert REQUIRED)

# corvane_render_png(<svg> <size> <output.png>): the artwork as a <size> x <size> PNG.
function(corvane_render_png svg size output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CORVANE_RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${output} ${svg}
    DEPENDS ${svg}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
endfunction()

# corvane_embed_icon(<svg> <size> <function> <output.cpp>): renders the artwork at <size> and
# writes a source that defines `Icon <function>()` with its RGBA pixels compiled in.
function(corvane_embed_icon svg size function output)
  get_filename_component(dir ${output} DIRECTORY)
  set(png ${dir}/icon-${size}.png)
  corvane_render_png(${svg} ${size} ${png})
  add_custom_command(OUTPUT ${output}
    COMMAND corvane_embed_icon --png ${png} --size ${size} --output ${output} --function ${function}
    DEPENDS ${png} corvane_embed_icon
    COMMENT "Embedding the ${size}x${size} icon"
    VERBATIM)
endfunction()
