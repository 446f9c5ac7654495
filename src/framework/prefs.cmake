# Property lists and preferences.
find_package(EXPAT REQUIRED)
list(APPEND FRAMEWORK_SOURCES
    framework/pref_keys.cpp
    framework/plist_reader.cpp
    framework/plist_writer.cpp
    framework/prefs.cpp
)
list(APPEND FRAMEWORK_DEPENDENCIES EXPAT::EXPAT)
