# markdown_anchors(file variable): sets `variable` to the anchors of the
# headings of the Markdown `file`, as GitHub makes them: lower case,
# punctuation but - and _ dropped, each space a -. The docs check and the
# archive check hold links to them.
function(markdown_anchors file variable)
  file(STRINGS "${file}" headings REGEX "^#+ ")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^#+ " "" heading "${heading}")
    string(TOLOWER "${heading}" anchor)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
    string(REPLACE " " "-" anchor "${anchor}")
    list(APPEND anchors "${anchor}")
  endforeach()
  set(${variable} "${anchors}" PARENT_SCOPE)
endfunction()
