# The layout-driven UI engine and the files it embeds.
juce_add_binary_data(tachyframe_resources
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES
    ${PROJECT_SOURCE_DIR}/resources/MainUI.xml
    ${PROJECT_SOURCE_DIR}/resources/help.htm
    ${PROJECT_SOURCE_DIR}/resources/LCD7segment.ttf
    ${PROJECT_SOURCE_DIR}/resources/logo_Kel_680x219.png
    ${PROJECT_SOURCE_DIR}/resources/reel_1024x1024.png)
set_target_properties(tachyframe_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE 7's step that embeds the files depends on their list only, so an edited file
# would stay embedded as it was; it depends on the files themselves as well.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tachyframe_resources/JuceLibraryCode/BinaryData1.cpp
  APPEND
  DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/MainUI.xml
    ${PROJECT_SOURCE_DIR}/resources/help.htm
    ${PROJECT_SOURCE_DIR}/resources/LCD7segment.ttf
    ${PROJECT_SOURCE_DIR}/resources/logo_Kel_680x219.png
    ${PROJECT_SOURCE_DIR}/resources/reel_1024x1024.png)
target_link_libraries(tachyframe_ui PUBLIC tachyframe_resources)

target_sources(tachyframe_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EmbeddedResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginUIBuilder.cpp
  # the builders of the layout types and their table
  ${CMAKE_CURRENT_LIST_DIR}/builders/LayoutTypeTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/StandardControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/PanelWidgetBuilders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/TextEntryBuilders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/KnobAndSliderBuilders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/SlideMenuBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/TableListBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/KeyboardBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builders/DisplayWidgetBuilders.cpp)
