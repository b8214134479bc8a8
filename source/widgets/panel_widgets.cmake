# Widgets of the front panel: combo box, rocker switch, level meter, buttons,
# HTML view and the in-panel dialog.
target_sources(tachyframe_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KelCustomComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelRockerSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelVuMeter2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SquareButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelSquareButton2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleFrameImgButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImgToggleButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelHtmlTextEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelDialogWindow.cpp)
