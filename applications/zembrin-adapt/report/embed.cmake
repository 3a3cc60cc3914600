# Writes the C++ source that puts the bundled viewer script into the program:
#   cmake -DSCRIPT=report-viewer.js -DOUTPUT=ReportViewerScript.cpp -P embed.cmake
# The source names the script's hash, so that a compiler cache never takes an
# object made from an older script.
file(SHA256 "${SCRIPT}" hash)
file(WRITE "${OUTPUT}" "// Made by report/embed.cmake: the 3D viewer of report.html (three.js and
// viewer.js, bundled), in the program's read-only data. Script sha256 ${hash}.
__asm__(\".section .rodata\\n\"
        \".global zembrin_report_viewer_begin\\n\"
        \"zembrin_report_viewer_begin:\\n\"
        \".incbin \\\"${SCRIPT}\\\"\\n\"
        \".global zembrin_report_viewer_end\\n\"
        \"zembrin_report_viewer_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\"
        \"# ${hash}\\n\");
")
