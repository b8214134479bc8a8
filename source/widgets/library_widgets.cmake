# Text entry, knobs and sliders, slide menu, table list, keyboard and the small
# display widgets of the widget library.
target_sources(tachyframe_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TextFieldWithLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MobileStyleTextEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelLongPressSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelCustomKnob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImgRotaryKnob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelCustomSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImgVerticalSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelSlideMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelTableList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditableTextCustomComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiKeyboardWithOverlays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NeedleVuMeter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelRealisticLED.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImgAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelPadXY.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelImageSlideSelector.cpp)
