# SPDX-License-Identifier: GPL-3.0-or-later
# bash complete_line.bash COMPLETION FOLDER WORD...
# Completes the last WORD of the command line WORD... (the cursor at its end)
# in FOLDER, as bash does at a TAB with bash-completion loaded and the file
# COMPLETION sourced: the function `complete -p` names for the command is
# called with COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set. Prints
# each candidate on a line of its own, sorted; status 2 when the command has
# no completion.
source /usr/share/bash-completion/bash_completion || exit 2
source "$1" || exit 2
cd "$2" || exit 2
shift 2

# Outside a real TAB there is no readline to take display options.
compopt() { :; }

spec=$(complete -p "$1" 2>/dev/null) || exit 2
function=${spec##*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
exit 0
