# What quorel-demo tells its users, made from one text (packaging/usage.txt,
# whose head describes its records) so that --help, the man page, the README's
# table of keys, the web page's list of keys and the Windows archive's read-me
# cannot drift apart. quorel_usage_generate writes into OUTDIR:
#   usage.h          the --help and --version texts, for platform/main.cpp
#   quorel-demo.6    the man page (section 6)
#   keys.md          the README's table of keys (the usage test compares them)
#   keys.js          the page's list of keys (web/index.html shows it)
#   keys.txt         the Keys section as --help prints it
# It runs at configure time; the build configures again when the text changes.
# Also runnable as a script:
#   cmake -DSOURCE=packaging/usage.txt -DOUTDIR=DIR -DVERSION=1.0.0 -P cmake/usage.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

set(QUOREL_USAGE_WIDTH 79)
set(QUOREL_USAGE_TERM_COLUMN 15)

# Wraps TEXT to the width: the first line goes on from FIRST (a prefix already
# laid out), the others start with INDENT spaces.
function(_quorel_usage_wrap out first indent text)
  string(REPEAT " " ${indent} pad)
  string(REPLACE " " ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(started OFF)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(started AND length GREATER QUOREL_USAGE_WIDTH)
      string(APPEND result "${line}\n")
      set(line "${pad}${word}")
    elseif(started)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
      set(started ON)
    endif()
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# An entry of a section: the term at column 2, its text from the term column
# (on the next line when the term does not leave two spaces before it).
function(_quorel_usage_item out term text)
  string(LENGTH "${term}" length)
  math(EXPR room "${QUOREL_USAGE_TERM_COLUMN} - 2")
  math(EXPR longest "${room} - 2")
  if(length LESS_EQUAL longest)
    math(EXPR fill "${room} - ${length}")
    string(REPEAT " " ${fill} gap)
    _quorel_usage_wrap(wrapped "  ${term}${gap}" ${QUOREL_USAGE_TERM_COLUMN} "${text}")
    set(${out} "${wrapped}" PARENT_SCOPE)
  else()
    string(REPEAT " " ${QUOREL_USAGE_TERM_COLUMN} pad)
    _quorel_usage_wrap(wrapped "${pad}" ${QUOREL_USAGE_TERM_COLUMN} "${text}")
    set(${out} "  ${term}\n${wrapped}" PARENT_SCOPE)
  endif()
endfunction()

# Text for roff: a minus where a word starts with one (options, -z), and no
# line that starts with a control character.
function(_quorel_usage_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|[ (])--" "\\1\\\\-\\\\-" text "${text}")
  string(REGEX REPLACE "(^|[ (])-" "\\1\\\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_quorel_usage_js_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(quorel_usage_generate source outdir version)
  file(READ "${source}" whole)
  if(whole MATCHES "[][;]")
    message(FATAL_ERROR "${source}: no semicolons or square brackets, please (CMake lists)")
  endif()
  file(STRINGS "${source}" lines ENCODING UTF-8)

  set(program "")
  set(summary "")
  set(date "")
  set(usage_help "")
  set(usage_man "")
  set(help "")       # the --help text after the usage lines
  set(man "")        # the man page after NAME and SYNOPSIS
  set(keys_help "")
  set(keys_md "| Key | Effect |\n|---|---|\n")
  set(keys_js "")
  set(section "")
  set(usage_first ON)
  set(man_in_description OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    list(GET fields 0 kind)
    set(first "")
    set(second "")
    if(count GREATER 1)
      list(GET fields 1 first)
    endif()
    if(count GREATER 2)
      list(GET fields 2 second)
    endif()
    if(kind STREQUAL "name" AND count EQUAL 3)
      set(program "${first}")
      set(summary "${second}")
    elseif(kind STREQUAL "date" AND count EQUAL 2)
      set(date "${first}")
    elseif(kind STREQUAL "usage" AND count EQUAL 2)
      if(usage_first)
        string(APPEND usage_help "Usage: ${first}\n")
        set(usage_first OFF)
      else()
        string(APPEND usage_help "       ${first}\n")
        string(APPEND usage_man ".br\n")
      endif()
      _quorel_usage_roff(roff "${first}")
      string(APPEND usage_man ".B ${roff}\n")
    elseif(kind STREQUAL "para" AND count EQUAL 2)
      if(section STREQUAL "")
        _quorel_usage_wrap(wrapped "" 0 "${first}")
        string(APPEND help "\n${wrapped}")
        if(NOT man_in_description)
          string(APPEND man ".SH DESCRIPTION\n")
          set(man_in_description ON)
        else()
          string(APPEND man ".PP\n")
        endif()
      else()
        _quorel_usage_wrap(wrapped "  " 2 "${first}")
        string(APPEND help "${wrapped}")
        string(APPEND man ".PP\n")
        if(section STREQUAL "Keys")
          string(APPEND keys_help "${wrapped}")
        endif()
      endif()
      _quorel_usage_roff(roff "${first}")
      string(APPEND man "${roff}\n")
    elseif(kind STREQUAL "section" AND count EQUAL 2)
      set(section "${first}")
      string(APPEND help "\n${section}:\n")
      string(TOUPPER "${section}" heading)
      string(APPEND man ".SH \"${heading}\"\n")
    elseif((kind STREQUAL "item" OR kind STREQUAL "key") AND count EQUAL 3 AND NOT section STREQUAL "")
      if(kind STREQUAL "key" AND NOT section STREQUAL "Keys")
        message(FATAL_ERROR "${source}: a key outside the Keys section: ${line}")
      endif()
      _quorel_usage_item(entry "${first}" "${second}")
      string(APPEND help "${entry}")
      _quorel_usage_roff(roff_term "${first}")
      _quorel_usage_roff(roff_text "${second}")
      string(APPEND man ".TP\n.B ${roff_term}\n${roff_text}\n")
      if(kind STREQUAL "key")
        string(APPEND keys_help "${entry}")
        string(APPEND keys_md "| ${first} | ${second} |\n")
        _quorel_usage_js_string(js_key "${first}")
        _quorel_usage_js_string(js_text "${second}")
        string(APPEND keys_js "  [${js_key}, ${js_text}],\n")
      endif()
    else()
      message(FATAL_ERROR "${source}: a record not understood: ${line}")
    endif()
  endforeach()
  if(program STREQUAL "" OR date STREQUAL "" OR usage_help STREQUAL "" OR keys_js STREQUAL "")
    message(FATAL_ERROR "${source}: the name, the date, a usage line and the keys are needed")
  endif()

  set(made "Made from packaging/usage.txt by cmake/usage.cmake: edit that file, not this one.")
  set(help_text "${usage_help}${help}")
  set(version_text "${program} ${version}\n")
  # Raw string literals: the texts go in as they are.
  file(CONFIGURE OUTPUT "${outdir}/usage.h" @ONLY CONTENT
"// @made@
#pragma once

static const char kQuorelUsageText[] = R\"quorel-usage(@help_text@)quorel-usage\";
static const char kQuorelVersionText[] = R\"quorel-usage(@version_text@)quorel-usage\";
")
  string(TOUPPER "${program}" program_upper)
  _quorel_usage_roff(roff_summary "${summary}")
  file(CONFIGURE OUTPUT "${outdir}/${program}.6" @ONLY CONTENT
".\\\" @made@
.TH @program_upper@ 6 @date@ \"@program@ @version@\" \"Games Manual\"
.SH NAME
@program@ \\- @roff_summary@
.SH SYNOPSIS
@usage_man@@man@")
  file(CONFIGURE OUTPUT "${outdir}/keys.md" @ONLY CONTENT "@keys_md@")
  file(CONFIGURE OUTPUT "${outdir}/keys.txt" @ONLY CONTENT "@keys_help@")
  file(CONFIGURE OUTPUT "${outdir}/keys.js" @ONLY CONTENT
"// @made@
// Every key the demo reads and what it does.
const quorelKeys = [
@keys_js@];
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorel_usage_generate("${SOURCE}" "${OUTDIR}" "${VERSION}")
endif()
