# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for cd64-save                            -*- shell-script -*-
#
#   cd64-save info [--json] FILE...
#   cd64-save convert [--from FORMAT] --to FORMAT [--kind KIND] [--force] IN OUT
#   cd64-save split [--all] [--layout LAYOUT] FILE.srm DIR
#   cd64-save merge --layout LAYOUT [--eeprom F] [--pak1 F] ... [--flash F] OUT
#   cd64-save pak list|extract|insert|delete|check|format FILE ...
#   cd64-save --help | --version

_cd64_save()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'info convert split merge pak --help --version' -- "$cur"))
        return
    fi
    if [[ ${words[1]} == pak ]] && ((cword == 2)); then
        COMPREPLY=($(compgen -W 'list extract insert delete check format' -- "$cur"))
        return
    fi
    case $prev in
        --from | --to)
            COMPREPLY=($(compgen -W 'cart mupen64plus project64 ares retroarch
                retroarch-parallel dexdrive' -- "$cur"))
            return
            ;;
        --kind)
            COMPREPLY=($(compgen -W 'eeprom4k eeprom16k sram sram768 flash pak' -- "$cur"))
            return
            ;;
        --layout)
            COMPREPLY=($(compgen -W 'retroarch retroarch-parallel' -- "$cur"))
            return
            ;;
    esac

    local options
    case ${words[1]} in
        info) options='--json' ;;
        convert) options='--from --to --kind --force' ;;
        split) options='--all --layout' ;;
        merge) options='--layout --eeprom --pak1 --pak2 --pak3 --pak4 --sram --flash' ;;
        pak) [[ ${words[2]} == check ]] && options='--repair' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ ${words[1]} == split ]] && ((cword > 2)) && [[ ${words[cword - 1]} != -* ]]; then
        _filedir -d # the folder the sections go into
    else
        _filedir # saves come under any name
    fi
} &&
    complete -F _cd64_save cd64-save

# ex: filetype=sh
