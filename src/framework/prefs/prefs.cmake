# Property lists and preferences.
find_package(EXPAT REQUIRED)
list(APPEND FRAMEWORK_SOURCES
    framework/prefs/pref_keys.cpp
    framework/prefs/plist_reader.cpp
    framework/prefs/plist_writer.cpp
    framework/prefs/prefs.cpp
)
list(APPEND FRAMEWORK_DEPENDENCIES EXPAT::EXPAT)
