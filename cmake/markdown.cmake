# Reading a Markdown file as GitHub does, for the docs check and the
# archive check, which hold its links to the files and headings they lead
# to.

# markdown_anchors(file variable): sets `variable` to the anchors of the
# headings of the Markdown `file`, as GitHub makes them: lower case,
# punctuation but - and _ dropped, each space a -.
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

# markdown_broken_links(file variable): sets `variable` to a line for each
# inline link of the Markdown `file`, [text](target), that leads into the
# tree to no file, or, with #anchor, to none of its headings; a link to
# another site (https:, mailto:) is not the tree's. Paths are taken from
# the file's own folder, as GitHub takes them.
function(markdown_broken_links file variable)
  get_filename_component(folder "${file}" DIRECTORY)
  file(READ "${file}" text)
  string(REGEX MATCHALL "\\]\\([^() \n]+\\)" links "${text}")
  # Without their ], which would keep CMake from splitting the list.
  string(REPLACE "](" "(" links "${links}")
  set(broken "")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\((.*)\\)$" "\\1" link "${link}")
    if(link MATCHES "^[a-z]+:")
      continue()
    endif()
    string(REGEX MATCH "^([^#]*)#?(.*)$" ignored "${link}")
    set(anchor "${CMAKE_MATCH_2}")
    set(target "${file}")
    if(NOT CMAKE_MATCH_1 STREQUAL "")
      set(target "${folder}/${CMAKE_MATCH_1}")
    endif()
    if(NOT EXISTS "${target}")
      string(APPEND broken "${file}: a link to ${link}, which does not exist\n")
    elseif(NOT anchor STREQUAL "")
      markdown_anchors("${target}" anchors)
      if(NOT anchor IN_LIST anchors)
        string(APPEND broken
          "${file}: a link to ${link}, a heading that is not there\n")
      endif()
    endif()
  endforeach()
  set(${variable} "${broken}" PARENT_SCOPE)
endfunction()
