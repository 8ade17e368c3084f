# Writes the GResource manifest of the embedded page (run at every build).
#   PAGE_DIR      the built page (ui/dist); when it holds no index.html, FALLBACK_DIR is used
#   FALLBACK_DIR  our own stand-in page
#   ICON          the 256 x 256 window icon
#   OUTPUT        the manifest to write; rewritten only when it changes
# The manifest carries a digest of every file's content, so any change to the page
# rewrites it and the resource bundle is compiled again.
if(EXISTS "${PAGE_DIR}/index.html")
  set(dir "${PAGE_DIR}")
else()
  set(dir "${FALLBACK_DIR}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
list(SORT files)
set(entries "")
set(digests "${dir}")
foreach(rel IN LISTS files)
  file(SHA256 "${dir}/${rel}" sum)
  string(APPEND digests " ${rel}=${sum}")
  set(compress "")
  if(rel MATCHES "\\.(html|js|mjs|css|json|svg|map|txt|xml)$")
    set(compress " compressed=\"true\"")
  endif()
  string(REPLACE "&" "&amp;" rel "${rel}")
  string(REPLACE "<" "&lt;" rel "${rel}")
  string(REPLACE ">" "&gt;" rel "${rel}")
  string(REPLACE "\"" "&quot;" rel "${rel}")
  set(abs "${dir}/${rel}")
  string(APPEND entries "    <file alias=\"${rel}\"${compress}>${abs}</file>\n")
endforeach()
file(SHA256 "${ICON}" icon_sum)
string(SHA256 content_digest "${digests} icon=${icon_sum}")
file(WRITE "${OUTPUT}.tmp"
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!-- content ${content_digest} -->
<gresources>
  <gresource prefix=\"/com/norvale/vuzi/page\">
${entries}  </gresource>
  <gresource prefix=\"/com/norvale/vuzi/icons\">
    <file alias=\"icon-256.png\">${ICON}</file>
  </gresource>
</gresources>
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
