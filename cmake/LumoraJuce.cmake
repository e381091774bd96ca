# One build of the JUCE modules the product uses, shared by the plug-in
# (VST3, LV2 and Standalone through juce_add_plugin) and by every library that
# needs JUCE, so they all link the same objects with the same configuration.
#
# LUMORA_WITH_JUCE=OFF leaves JUCE out: the effect library and the engine
# still build, the JUCE-based libraries and their tests are skipped.
option(LUMORA_WITH_JUCE "Build the JUCE-based layers (web view host, plug-in)" ON)

if(LUMORA_WITH_JUCE)
  find_package(JUCE CONFIG QUIET)
  if(NOT JUCE_FOUND)
    message(WARNING "JUCE not found (Debian package juce-modules-source): building without the JUCE-based layers")
    set(LUMORA_WITH_JUCE OFF)
  endif()
endif()

if(LUMORA_WITH_JUCE)
  add_library(lumora_juce STATIC)
  target_link_libraries(lumora_juce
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
    PUBLIC
      juce::juce_recommended_config_flags)

  # The module configuration every user of these objects must see: the web
  # view comes from our own helper process (src/webview-helper), not JUCE's
  # GTK backend; no curl, and no Ogg Vorbis or FLAC codecs. Modal loops are
  # allowed so that tools and tests can pump the message loop themselves.
  # Audio devices are ALSA and JACK (the JACK library is loaded at run time:
  # only its headers, libjack-jackd2-dev, are needed to build).
  find_path(LUMORA_JACK_INCLUDE jack/jack.h)
  if(LUMORA_JACK_INCLUDE)
    set(lumora_jack 1)
  else()
    message(WARNING "JACK headers not found (Debian package libjack-jackd2-dev): the Standalone offers ALSA only")
    set(lumora_jack 0)
  endif()
  target_compile_definitions(lumora_juce
    PRIVATE
      JUCE_JACK_CLIENT_NAME="Lumora"
    PUBLIC
      JUCE_JACK=${lumora_jack}
      JUCE_WEB_BROWSER=0
      JUCE_USE_CURL=0
      JUCE_USE_OGGVORBIS=0
      JUCE_USE_FLAC=0
      JUCE_VST3_CAN_REPLACE_VST2=0
      JUCE_DISPLAY_SPLASH_SCREEN=0
      JUCE_MODAL_LOOPS_PERMITTED=1
      JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
      $<TARGET_PROPERTY:lumora_juce,COMPILE_DEFINITIONS>)
  target_include_directories(lumora_juce
    INTERFACE $<TARGET_PROPERTY:lumora_juce,INCLUDE_DIRECTORIES>)
  set_target_properties(lumora_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
  # Debian's JUCE leaves out its bundled PNG and JPEG code and uses the
  # system libraries instead.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMORA_JUCE_IMAGE REQUIRED IMPORTED_TARGET libpng libjpeg)
  target_link_libraries(lumora_juce PUBLIC PkgConfig::LUMORA_JUCE_IMAGE)
  # JUCE's own sources are not ours to warn about.
  target_compile_options(lumora_juce PRIVATE -w)
endif()
