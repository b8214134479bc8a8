# The fuzz targets. Each lives in tests/fuzz/<name>/ with its entry point in the file
# named here, its seed corpus in corpus/ and its crash inputs in regressions/.
# cmake/Fuzz.cmake builds <name>_fuzzer from it (clang, libFuzzer); tests/fuzz/tests.cmake
# builds <name>_fuzz_replay, which runs every corpus and regression input once.
set(tachyframe_fuzz_targets layout xml_guard html timecode_text settings processor)
set(tachyframe_fuzz_source_layout LayoutFuzzer.cpp)
set(tachyframe_fuzz_source_xml_guard XmlGuardFuzzer.cpp)
set(tachyframe_fuzz_source_html HtmlFuzzer.cpp)
set(tachyframe_fuzz_source_timecode_text TimecodeTextFuzzer.cpp)
set(tachyframe_fuzz_source_settings SettingsFuzzer.cpp)
set(tachyframe_fuzz_source_processor ProcessorFuzzer.cpp)
