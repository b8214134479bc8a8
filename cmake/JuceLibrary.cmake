# JUCE's modules are INTERFACE libraries, so every target that links them would
# compile them again. tachyframe_juce compiles them exactly once; the app, the
# command-line tool, the tests and the benchmarks link this static library and
# inherit the module include paths and configuration flags from it.
add_library(tachyframe_juce STATIC)

target_link_libraries(tachyframe_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_osc
    juce::juce_recommended_config_flags
  PUBLIC
    # Debian's JUCE attaches the image libraries only to juce_add_* targets.
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    Threads::Threads
    ${CMAKE_DL_LIBS})

target_compile_definitions(tachyframe_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Tachyframe"
    JUCE_ALSA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# Re-export what the module INTERFACE targets would have given a consumer.
target_include_directories(tachyframe_juce
  INTERFACE $<TARGET_PROPERTY:tachyframe_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tachyframe_juce
  INTERFACE $<TARGET_PROPERTY:tachyframe_juce,COMPILE_DEFINITIONS>)

# JUCE loads libX11 at run time and unloads it when the last window system user
# goes, which hides from LeakSanitizer the memory libX11 keeps in its own globals
# (locale and input-method caches) and reports it as leaked. Under AddressSanitizer
# every program links libX11 as well, so it stays mapped until exit.
if(TACHYFRAME_SANITIZE MATCHES "address")
  target_link_libraries(tachyframe_juce PUBLIC "-Wl,--no-as-needed" X11 "-Wl,--as-needed")
endif()
