#!/usr/bin/env python3
"""Checks the calling conventions of a built Windows module DLL.

Usage: check_call_conventions.py win64|win32 OBJDUMP DLL_WITH_SYMBOLS

Reads the DLL's disassembly (objdump -d, AT&T syntax) and finds functions by
the symbol table of the unstripped copy. Slot 6 of the command object's
operation table and record cell 22 are run through a small symbolic
interpreter that follows where the incoming `this`, command and result
storage go: into the host's TextConstruct, into the call of slot 6, into the
returned register, and which return instruction ends the call. The other
boundary functions are checked by their return instructions (who pops the
stack), and on win32 every function that keeps a 16-byte aligned SSE value
in its stack frame must align the frame itself.

The conventions are those written down in hostsim/host_abi.h and
module/host/call_conventions.h.
"""
import re
import struct
import subprocess
import sys

# The class the module registers: its operation table is the one the host
# calls.
COMMAND_VTABLE = "_ZTV7Flatten"
# Stack arguments of each operation slot besides `this` (win32 __thiscall:
# the callee pops them). Slot 6 takes the result storage.
SLOT_STACK_ARGS = {0: 1, 1: 1, 2: 2, 3: 1, 4: 2, 5: 1, 6: 1, 7: 2}
# The record's cells other than 22, by the forwarder that fills them.
PLAIN_CELLS = ["ForwardRelease", "ForwardExecute", "ForwardQueryState", "ForwardExtraCheck",
               "ForwardExtraRequest", "ForwardExtraAction", "ForwardExtraConfirm"]

REG32 = {"eax": "rax", "ebx": "rbx", "ecx": "rcx", "edx": "rdx", "esi": "rsi", "edi": "rdi",
         "esp": "rsp", "ebp": "rbp"}


class Fault(Exception):
    pass


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class Dll:
    def __init__(self, objdump, path):
        self.path = path
        self.functions = {}  # name -> [(address, mnemonic, operands)]
        self.start_of = {}  # address -> name
        current = None
        for line in run(objdump, "-d", "--no-show-raw-insn", path).splitlines():
            m = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
            if m:
                current = m.group(2)
                self.functions[current] = []
                self.start_of[int(m.group(1), 16)] = current
                continue
            m = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
            if m and current is not None:
                operands = re.sub(r"\s+#.*$", "", m.group(3)).strip()
                self.functions[current].append((int(m.group(1), 16), m.group(2), operands))
        self.sections = {}
        for line in run(objdump, "-h", path).splitlines():
            m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                         line)
            if m:
                self.sections[m.group(1)] = (int(m.group(3), 16), int(m.group(2), 16),
                                             int(m.group(4), 16))
        self.symbols = {}
        for line in run(objdump, "-t", path).splitlines():
            m = re.match(r"^\[\s*\d+\]\(sec\s+(\d+)\).*\(scl\s+2\).*0x([0-9a-f]+) (\S+)$", line)
            if m:
                self.symbols[m.group(3)] = (int(m.group(1)), int(m.group(2), 16))
        with open(path, "rb") as f:
            self.image = f.read()

    def function(self, pattern):
        names = [n for n in self.functions if re.search(pattern, n)]
        if len(names) != 1:
            raise Fault(f"expected one function matching {pattern}, found {names}")
        return names[0]

    def read_pointer(self, symbol, offset, width):
        """The pointer stored at symbol + offset (a table in .rdata)."""
        names = [s for s in self.symbols if s.lstrip("_") == symbol.lstrip("_")]
        if len(names) != 1:
            raise Fault(f"no symbol {symbol}")
        section_number, value = self.symbols[names[0]]
        section = list(self.sections.values())[section_number - 1]
        file_offset = section[2] + value + offset
        return struct.unpack_from("<Q" if width == 8 else "<I", self.image, file_offset)[0]


class Interpreter:
    """Follows one call through straight-line code, with symbolic values."""

    def __init__(self, dll, width):
        self.dll = dll
        self.width = width
        self.volatile = (["rax", "rcx", "rdx", "r8", "r9", "r10", "r11"] if width == 8
                         else ["rax", "rcx", "rdx"])

    def operand_value(self, regs, stack, text):
        text = text.strip()
        if text.startswith("%"):
            return regs.get(self.reg(text))
        if text.startswith("$"):
            return ("imm", int(text[1:], 16 if text[1:].startswith("0x") else 10))
        return self.load(regs, stack, text)

    def reg(self, text):
        name = text.lstrip("%")
        return REG32.get(name, name)

    def address(self, regs, text):
        m = re.match(r"^(-?0x[0-9a-f]+|-?\d+)?\((%\w+)\)$", text)
        if not m:
            return None
        disp = int(m.group(1), 0) if m.group(1) else 0
        base = regs.get(self.reg(m.group(2)))
        if isinstance(base, tuple) and base[0] == "sp":
            return ("stack", base[1], base[2] + disp)
        if base is not None:
            return ("mem", base, disp)
        return None

    def load(self, regs, stack, text):
        where = self.address(regs, text)
        if where is None:
            return None
        if where[0] == "stack":
            return stack.get(where[1:])
        _, base, disp = where
        if isinstance(base, str) and disp == 0:
            return ("table", base)  # an object's first word: its operation table
        if isinstance(base, tuple) and base[0] == "table":
            return ("slot", base[1], disp // self.width)
        return None

    def store(self, regs, stack, text, value, writes):
        where = self.address(regs, text)
        if where is not None and where[0] == "stack":
            stack[where[1:]] = value
        elif where is not None:
            writes.append((where[1], where[2]))

    def stack_arguments(self, regs, stack, count):
        sp = regs["rsp"]
        return [stack.get((sp[1], sp[2] + k * self.width)) for k in range(count)]

    def run(self, name, regs, stack_args):
        """Returns the trace: the calls made, the final registers, the
        immediate of the final ret, the stores outside the stack."""
        regs = dict(regs)
        regs["rsp"] = ("sp", "entry", 0)
        stack = {("entry", 0): ("return", None)}
        for k, value in enumerate(stack_args):
            stack[("entry", (k + 1) * self.width)] = value
        calls, writes = [], []
        frames = []  # the interpreter's own returns into followed direct calls
        realigned = 0
        function, index = name, 0
        for _ in range(2000):
            address, mnemonic, operands = self.dll.functions[function][index]
            where = f"{function}+{address - self.dll.functions[function][0][0]:#x}"
            index += 1
            ops = [o for o in re.split(r",(?![^(]*\))", operands) if o] if operands else []
            base = mnemonic.rstrip("lq") if mnemonic not in ("call", "jmp") else mnemonic
            if mnemonic in ("nop", "xchg", "endbr64", "endbr32") or mnemonic.startswith("nop"):
                continue
            if mnemonic.startswith("j") and mnemonic != "jmp":
                raise Fault(f"{where}: a branch ({mnemonic}); the check expects straight-line code")
            if base in ("mov", "movabs"):
                value = self.operand_value(regs, stack, ops[0])
                if ops[1].startswith("%"):
                    regs[self.reg(ops[1])] = value
                else:
                    self.store(regs, stack, ops[1], value, writes)
            elif base == "lea":
                where_to = self.address(regs, ops[0])
                regs[self.reg(ops[1])] = (("sp",) + where_to[1:]) if where_to and where_to[0] == "stack" else None
            elif base == "push":
                sp = regs["rsp"]
                regs["rsp"] = ("sp", sp[1], sp[2] - self.width)
                stack[regs["rsp"][1:]] = self.operand_value(regs, stack, ops[0])
            elif base == "pop":
                sp = regs["rsp"]
                regs[self.reg(ops[0])] = stack.get(sp[1:])
                regs["rsp"] = ("sp", sp[1], sp[2] + self.width)
            elif base in ("sub", "add") and self.reg(ops[1]) == "rsp" and ops[0].startswith("$"):
                amount = int(ops[0][1:], 0)
                sp = regs["rsp"]
                regs["rsp"] = ("sp", sp[1], sp[2] + (amount if base == "add" else -amount))
            elif base == "and" and self.reg(ops[1]) == "rsp":
                realigned += 1
                regs["rsp"] = ("sp", f"aligned{realigned}", 0)
            elif mnemonic == "call" and ops[0].startswith("*"):
                self.indirect_call(regs, stack, ops[0][1:], calls, where)
            elif mnemonic == "call":
                target = self.direct_target(ops[0], where)
                sp = regs["rsp"]
                regs["rsp"] = ("sp", sp[1], sp[2] - self.width)
                stack[regs["rsp"][1:]] = ("return", len(frames))
                frames.append((function, index))
                function, index = target, 0
            elif mnemonic == "jmp" and ops[0].startswith("*"):
                # A tail call into the host: it returns straight to our caller.
                self.indirect_call(regs, stack, ops[0][1:], calls, where, tail=True)
                mnemonic, ops = "ret", []
            elif mnemonic == "jmp":
                target_address = int(ops[0].split()[0], 16)
                if target_address in self.dll.start_of:
                    function, index = self.dll.start_of[target_address], 0  # a tail call
                else:
                    index = [a for a, _, _ in self.dll.functions[function]].index(target_address)
            elif ops and ops[-1].startswith("%"):
                regs[self.reg(ops[-1])] = None
            elif ops and "(" in ops[-1]:
                self.store(regs, stack, ops[-1], None, writes)
            if mnemonic == "ret":
                popped = int(ops[0][1:], 0) if ops else 0
                sp = regs["rsp"]
                token = stack.get(sp[1:])
                if not (isinstance(token, tuple) and token[0] == "return"):
                    raise Fault(f"{where}: ret pops {token!r}, not a return address: the stack is "
                                f"unbalanced")
                regs["rsp"] = ("sp", sp[1], sp[2] + self.width + popped)
                if token[1] is None:
                    if regs["rsp"] != ("sp", "entry", self.width + popped):
                        raise Fault(f"{where}: returns with the stack at {regs['rsp']}")
                    return calls, regs, popped, writes
                function, index = frames.pop()
        raise Fault(f"{name}: no return within 2000 instructions")

    def direct_target(self, operand, where):
        target_address = int(operand.split()[0], 16)
        if target_address not in self.dll.start_of:
            raise Fault(f"{where}: call into the middle of a function")
        return self.dll.start_of[target_address]

    def indirect_call(self, regs, stack, operand, calls, where, tail=False):
        target = (regs.get(self.reg(operand)) if operand.startswith("%")
                  else self.load(regs, stack, operand))
        args = self.stack_arguments(regs, stack, 3)
        if tail:
            args = args[1:]  # above our caller's return address
        record = {"where": where, "target": target, "rcx": regs.get("rcx"), "rdx": regs.get("rdx"),
                  "stack": args}
        calls.append(record)
        for r in self.volatile:
            regs[r] = None
        if self.width == 4 and isinstance(target, tuple) and target[0] == "slot":
            sp = regs["rsp"]  # __thiscall: the callee pops its stack arguments
            regs["rsp"] = ("sp", sp[1], sp[2] + 4 * SLOT_STACK_ARGS.get(target[2], 0))


def expect(checks, ok, text):
    checks.append((ok, text))


def check_slot6(dll, variant, checks):
    width = 8 if variant == "win64" else 4
    pointer = dll.read_pointer(COMMAND_VTABLE, (2 + 6) * width, width)
    if pointer not in dll.start_of:
        raise Fault(f"slot 6 of {COMMAND_VTABLE} points to {pointer:#x}, no function")
    name = dll.start_of[pointer]
    interp = Interpreter(dll, width)
    if variant == "win64":
        calls, regs, popped, writes = interp.run(name, {"rcx": "THIS", "rdx": "RESULT"}, [])
        storage = [c["rcx"] for c in calls if c["target"] is None]
        what = "slot 6 (this in rcx, result storage in rdx)"
    else:
        calls, regs, popped, writes = interp.run(name, {"rcx": "THIS"}, ["RESULT"])
        storage = [c["stack"][0] for c in calls if c["target"] is None]
        what = "slot 6 (this in ecx, result storage in the first stack slot)"
    expect(checks, storage == ["RESULT"],
           f"{what} [{name}]: constructs the text with one host call on the result storage "
           f"(seen: {storage})")
    expect(checks, not any(base == "THIS" for base, _ in writes),
           f"{what}: writes nothing into the command object")
    expect(checks, regs["rax"] == "RESULT",
           f"{what}: returns the result storage in {'rax' if width == 8 else 'eax'} "
           f"(seen: {regs['rax']})")
    if variant == "win32":
        expect(checks, popped == 4, f"{what}: pops the result storage (ret $0x4; seen ret {popped})")


def check_cell22(dll, variant, checks):
    width = 8 if variant == "win64" else 4
    name = dll.function(r"ForwardExtraText")
    interp = Interpreter(dll, width)
    if variant == "win64":
        calls, regs, popped, writes = interp.run(name, {"rcx": "RESULT", "rdx": "COMMAND"}, [])
        slot_calls = [(c["target"], c["rcx"], c["rdx"]) for c in calls]
        wanted = [(("slot", "COMMAND", 6), "COMMAND", "RESULT")]
        what = "cell 22 (result storage in rcx, command in rdx)"
        how = "calls the command's slot 6 with this in rcx and the result storage in rdx"
    else:
        calls, regs, popped, writes = interp.run(name, {}, ["RESULT", "COMMAND"])
        slot_calls = [(c["target"], c["rcx"], c["stack"][0]) for c in calls]
        wanted = [(("slot", "COMMAND", 6), "COMMAND", "RESULT")]
        what = "cell 22 (cdecl: result storage in the first stack slot, command in the second)"
        how = "calls the command's slot 6 with this in ecx and the result storage on the stack"
    expect(checks, slot_calls == wanted, f"{what} [{name}]: {how} (seen: {slot_calls})")
    expect(checks, regs["rax"] == "RESULT", f"{what}: returns the result storage (seen: {regs['rax']})")
    if variant == "win32":
        expect(checks, popped == 0, f"{what}: leaves the result storage to the caller (plain ret; "
                                    f"seen ret {popped})")


def returns_of(dll, name):
    return sorted({ops for _, mnemonic, ops in dll.functions[name] if mnemonic == "ret"})


def check_win32_returns(dll, checks):
    for pattern in [r"^_tarvik_main$"] + PLAIN_CELLS:
        name = dll.function(pattern)
        rets = returns_of(dll, name)
        expect(checks, rets == [""], f"{name}: cdecl, every return a plain ret (seen: {rets})")
    for slot, count in SLOT_STACK_ARGS.items():
        pointer = dll.read_pointer(COMMAND_VTABLE, (2 + slot) * 4, 4)
        name = dll.start_of.get(pointer)
        rets = returns_of(dll, name) if name else None
        wanted = [f"${4 * count:#x}"]
        expect(checks, rets == wanted,
               f"slot {slot} [{name}]: __thiscall, pops its {count} stack argument(s) "
               f"(seen: {rets}, expected {wanted})")


# SSE instructions whose memory operand may be unaligned.
UNALIGNED_OK = {"movups", "movupd", "movdqu", "movss", "movsd", "movd", "movq", "movlps", "movhps",
                "movlpd", "movhpd", "lddqu", "maskmovdqu"}


def needs_alignment(mnemonic, operands):
    if "%xmm" not in operands or "(" not in operands or mnemonic in UNALIGNED_OK:
        return False
    if mnemonic in ("movaps", "movapd", "movdqa", "movntps", "movntpd", "movntdq"):
        return True
    if mnemonic.endswith("ss") or mnemonic.endswith("sd") or mnemonic.startswith("cvt"):
        return False  # scalar operands and conversions of 64 bits or less
    if mnemonic.startswith(("pinsr", "pextr", "comis", "ucomis")):
        return False
    return mnemonic.endswith(("ps", "pd")) or mnemonic.startswith("p")


def check_win32_alignment(dll, checks):
    faults = []
    for name, body in dll.functions.items():
        realigns = any(m == "and" and re.match(r"\$0xfffffff0,%esp$", o) for _, m, o in body)
        if realigns:
            continue
        for address, mnemonic, operands in body:
            if needs_alignment(mnemonic, operands) and re.search(r"\(%e(sp|bp)", operands):
                faults.append(f"{name}+{address - body[0][0]:#x}: {mnemonic} {operands}")
    expect(checks, not faults,
           "win32: every function that keeps an aligned SSE value in its frame aligns the frame "
           f"itself ({len(dll.functions)} functions; faults: {faults[:10]})")


def main():
    variant, objdump, path = sys.argv[1:4]
    dll = Dll(objdump, path)
    checks = []
    try:
        check_slot6(dll, variant, checks)
        check_cell22(dll, variant, checks)
        if variant == "win32":
            check_win32_returns(dll, checks)
            check_win32_alignment(dll, checks)
    except Fault as fault:
        checks.append((False, str(fault)))
    for ok, text in checks:
        print(("ok     " if ok else "FAILED ") + text)
    return 0 if all(ok for ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
