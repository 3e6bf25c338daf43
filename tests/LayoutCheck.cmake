# cmake -DSOURCE_DIR=<tree> -P LayoutCheck.cmake: fails when a source folder includes a file by a relative path.
# Each folder's library decides what it may include (window/ and tool/ do not link app/, window/ links neither
# app/ nor tool/); a path such as "../app/Main.h" would get around that.
set(folders link unit history window app tool program cli)
set(found "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
      string(APPEND found "\n  ${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes by relative path, past the folders' libraries:${found}")
endif()
