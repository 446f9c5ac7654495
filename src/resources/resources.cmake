# Compiled-in resources: the library's string table and its binary resources,
# each named by a type and a numeric id and taken from a file here. At build
# time resources/embed_resources.cmake turns them into a generated source of
# bytes, rebuilt whenever one of the files changes.
#
#     larkspire_add_resource(<TYPE> <id> <file relative to src/>)
#     larkspire_add_resource(PREF 1001 resources/default_prefs.plist)

set(LARKSPIRE_RESOURCE_MANIFEST "")
set(LARKSPIRE_RESOURCE_FILES "")
macro(larkspire_add_resource type id file)
    if(NOT "${type}" MATCHES "^[A-Za-z0-9_]+$" OR NOT "${id}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "larkspire_add_resource: bad type or id '${type}' '${id}'")
    endif()
    string(APPEND LARKSPIRE_RESOURCE_MANIFEST "${type} ${id} ${CMAKE_CURRENT_SOURCE_DIR}/${file}\n")
    list(APPEND LARKSPIRE_RESOURCE_FILES ${CMAKE_CURRENT_SOURCE_DIR}/${file})
endmacro()

# The binary resources of the library (the property lists come here).
larkspire_add_resource(PREF 1001 resources/prefs_1001.plist)
larkspire_add_resource(PREF 1002 resources/prefs_1002.plist)

set(LARKSPIRE_STRING_TABLE ${CMAKE_CURRENT_SOURCE_DIR}/resources/string_table.txt)
set(LARKSPIRE_RESOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(LARKSPIRE_RESOURCE_LIST ${LARKSPIRE_RESOURCE_DIR}/manifest.txt)
set(LARKSPIRE_RESOURCE_SOURCE ${LARKSPIRE_RESOURCE_DIR}/embedded_resources.cpp)
# Rewritten only when the list changes, so an unchanged list rebuilds nothing.
file(CONFIGURE OUTPUT ${LARKSPIRE_RESOURCE_LIST} CONTENT "${LARKSPIRE_RESOURCE_MANIFEST}" @ONLY)
add_custom_command(
    OUTPUT ${LARKSPIRE_RESOURCE_SOURCE}
    COMMAND ${CMAKE_COMMAND}
        -DMANIFEST=${LARKSPIRE_RESOURCE_LIST}
        -DSTRING_TABLE=${LARKSPIRE_STRING_TABLE}
        -DOUTPUT=${LARKSPIRE_RESOURCE_SOURCE}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_resources.cmake
    DEPENDS
        ${LARKSPIRE_RESOURCE_LIST}
        ${LARKSPIRE_STRING_TABLE}
        ${LARKSPIRE_RESOURCE_FILES}
        ${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_resources.cmake
    COMMENT "Embedding the library's resources"
    VERBATIM)

list(APPEND FRAMEWORK_SOURCES
    framework/streams/resources.cpp
    framework/streams/local_time.cpp
    ${LARKSPIRE_RESOURCE_SOURCE}
)
