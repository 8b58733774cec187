ardour {
	["type"]    = "dsp",
	name        = "Volsnap Test Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Orlantech",
	description = [[For the host tests: as a source (Role 0) it writes a known signal into the
track; as a check (Role 1) it compares what reaches it with that signal, sample for sample.]]
}

-- Shared with the session script: [1] samples checked, [2] samples that differed, [3] for the
-- first block that differed, how far ahead (in samples) its signal was of the one expected.
local checkedSlot, differedSlot, shiftSlot = 1, 2, 3
local channels = 2
-- Sample n of a channel is a whole number below 2^24 scaled into [-1, 1), which a float holds
-- exactly: on channel 1 n itself (so a check can tell where the signal is), on channel 2 a
-- scrambled n.
local range, half = 16777216, 8388608
local scramble, offset = 2654435761, 40503

function dsp_ioconfig ()
	return { { audio_in = channels, audio_out = channels } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Role", min = 0, max = 1, default = 0, toggled = true } }
end

function dsp_init (rate)
	self:shmem ():allocate (3)
	self:shmem ():clear ()
	-- The signal's sample number before this block; a check learns it from the first block
	-- that carries the source's signal (processors may start a few blocks apart).
	position = nil
	wasChecking = false
end

local function signal (n, channel)
	local whole = channel == 1 and n % range or (n * scramble + offset) % range
	return whole / half - 1
end

local function positionIn (ins)
	local first = ins[1]:array ()[1]
	local n = math.floor ((first + 1) * half + 0.5)
	if signal (n, 1) == first and signal (n, 2) == ins[2]:array ()[1] then
		return n - 1
	end
	return nil
end

local function check (ins, outs, n_samples)
	position = position or positionIn (ins)
	local shared = self:shmem ():to_int (0):array ()
	local differedBefore = shared[differedSlot]
	for c = 1, channels do
		if position ~= nil then
			local input = ins[c]:array ()
			for i = 1, n_samples do
				if input[i] ~= signal (position + i, c) then
					shared[differedSlot] = shared[differedSlot] + 1
				end
			end
			shared[checkedSlot] = shared[checkedSlot] + n_samples
		end
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	if differedBefore == 0 and shared[differedSlot] > 0 then
		shared[shiftSlot] = (positionIn (ins) or position) - position
	end
end

local function write (outs, n_samples)
	position = position or 0
	for c = 1, channels do
		local output = outs[c]:array ()
		for i = 1, n_samples do
			output[i] = signal (position + i, c)
		end
	end
end

function dsp_run (ins, outs, n_samples)
	local checking = CtrlPorts:array ()[1] > 0.5
	-- A probe runs as a source until its role is set: a check starts over from the signal.
	if checking ~= wasChecking then
		position = nil
		wasChecking = checking
	end
	if checking then
		check (ins, outs, n_samples)
	else
		write (outs, n_samples)
	end
	if position ~= nil then
		position = position + n_samples
	end
end
