-- Drives a headless Ardour session around one Volsnap instance, for the host tests.
--
-- Usage: ardour7-lua volsnap_session.lua create|reload FOLDER NAME VST3|LV2
--   create  makes a new session with one stereo track and Volsnap in that format on it;
--   reload  opens an existing one and checks that Volsnap came back as a working plug-in.
-- Both then roll the transport with audio flowing through the track, stop, save and close.
-- Around Volsnap sit two instances of the test probe (volsnap_probe.lua, found among the
-- user's Lua scripts): the one before it writes a known signal into the track, the one after
-- it checks that every sample arrives unchanged. Every failure raises an error: the tool then
-- exits with a non-zero code and prints "Error: " and the message.

local usage = "usage: volsnap_session.lua create|reload FOLDER NAME VST3|LV2"
local mode, folder, name, format = arg[1], arg[2], arg[3], arg[4]
assert(mode == "create" or mode == "reload", usage)
assert(folder and name, usage)
assert(format == "VST3" or format == "LV2", usage)
local pluginType = ARDOUR.PluginType[format]

local pluginName = "Volsnap"
local probeName = "Volsnap Test Probe"
local probeRoleParameter, probeChecks = 0, 1
-- Where each processor sits on the track: the source probe, Volsnap, the checking probe.
local sourceSlot, volsnapSlot, checkSlot = 0, 1, 2
local trackName = "Audio"
local sampleRate = 48000
local blockSize = 256
-- The Dummy backend's "Sine Wave" input plays a tone at -18 dBFS.
local toneDevice = "Sine Wave"
local silenceDb = -60
local rollSeconds = 1.0
local pollSeconds = 0.05
local startTimeoutSeconds = 10

local function waitFor(condition, what)
	local waited = 0
	while not condition() do
		if waited >= startTimeoutSeconds then
			error("timed out waiting for " .. what)
		end
		sleep(pollSeconds)
		waited = waited + pollSeconds
	end
end

local function startEngine()
	-- Release builds hide the Dummy backend, the one that needs no sound card.
	ARDOUR.config():set_hide_dummy_backend(false)
	local backend = AudioEngine:set_backend("None (Dummy)", "", "")
	assert(not backend:isnil(), "the Dummy audio backend is not available")
	assert(backend:set_device_name(toneDevice) == 0, "the Dummy backend has no device " .. toneDevice)
	assert(backend:set_sample_rate(sampleRate) == 0, "sample rate refused")
	assert(backend:set_buffer_size(blockSize) == 0, "buffer size refused")
	assert(AudioEngine:start(false) == 0, "the audio engine did not start")
	assert(AudioEngine:running(), "the audio engine is not running")
end

-- The one Volsnap processor of the track, checked to be a loaded plug-in of the format: a plug-in
-- Ardour cannot load is kept as an unknown processor that would save its old state verbatim.
local function findVolsnap(route)
	local found = nil
	local index = 0
	while true do
		local processor = route:nth_plugin(index)
		if processor:isnil() then break end
		local insert = processor:to_insert()
		if not insert:isnil() and insert:type() == pluginType and insert:plugin(0):name() == pluginName then
			assert(found == nil, "the track holds more than one " .. pluginName)
			found = insert
		end
		index = index + 1
	end
	assert(found ~= nil, "no loaded " .. pluginName .. " " .. format .. " on track " .. route:name())
	assert(found:active(), pluginName .. " is not active")
	return found
end

local function addProbe(track, slot, role)
	local probe = ARDOUR.LuaAPI.new_luaproc(Session, probeName)
	assert(not probe:isnil(), "Ardour has no Lua processor " .. probeName .. " (was volsnap_probe.lua installed?)")
	assert(track:add_processor_by_index(probe, slot, nil, true) == 0, "the track refused the probe")
	assert(ARDOUR.LuaAPI.set_processor_param(probe, probeRoleParameter, role), "the probe has no role")
end

local function createTrackWithVolsnap()
	local tracks = Session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert(tracks:size() == 1, "no track was created")
	local track = tracks:front()
	local plugin = ARDOUR.LuaAPI.new_plugin(Session, pluginName, pluginType, "")
	assert(not plugin:isnil(), pluginName .. " is not in Ardour's plug-in list (was it scanned?)")
	assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the track refused " .. pluginName)
	addProbe(track, sourceSlot, 0)
	addProbe(track, checkSlot, probeChecks)
	return track
end

-- The checking probe's counts: samples checked, samples that differed from the source's signal.
local function probeCounts(track)
	for slot, expected in pairs({ [sourceSlot] = probeName, [volsnapSlot] = pluginName, [checkSlot] = probeName }) do
		local name = track:nth_plugin(slot):name()
		assert(name == expected, "processor " .. slot .. " of the track is " .. name .. ", not " .. expected)
	end
	local shared = track:nth_plugin(checkSlot):to_insert():plugin(0):to_luaproc():shmem():to_int(0):array()
	return shared[1], shared[2], shared[3]
end

local function theTrack()
	local found = nil
	for route in Session:get_routes():iter() do
		if not route:to_track():isnil() then
			assert(found == nil, "the session holds more than one track")
			found = route:to_track()
		end
	end
	assert(found ~= nil, "the session holds no track")
	return found
end

-- Rolls with the track listening to its input, so that its processors run on live audio
-- (an empty playlist would only play silence), and checks that Volsnap passed every sample of
-- the source probe's signal on unchanged and that it came out of the track on both channels.
local function rollWithAudio(track)
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	local checkedBefore = probeCounts(track)
	local start = Session:transport_sample()
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	waitFor(function() return Session:transport_rolling() end, "the transport to roll")
	sleep(rollSeconds)
	local meter = track:peak_meter()
	local levels = {}
	for channel = 0, 1 do
		levels[channel] = meter:meter_level(channel, ARDOUR.MeterType.MeterPeak)
	end
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor(function() return not Session:transport_rolling() end, "the transport to stop")
	local rolled = Session:transport_sample() - start
	local checked, differed, shift = probeCounts(track)
	print(string.format("rolled %d samples, peak %.1f / %.1f dBFS, %d samples checked, %d differed (shifted by %d)",
		rolled, levels[0], levels[1], checked - checkedBefore, differed, shift))
	assert(rolled >= blockSize, "the transport did not move")
	assert(checked - checkedBefore >= rolled, "the probe after " .. pluginName .. " checked too few samples")
	assert(differed == 0, differed .. " samples changed on their way through " .. pluginName)
	for channel = 0, 1 do
		assert(levels[channel] > silenceDb, "no audio came out of channel " .. (channel + 1))
	end
end

startEngine()

if mode == "create" then
	assert(create_session(folder, name, sampleRate), "could not create the session in " .. folder)
	local track = createTrackWithVolsnap()
	findVolsnap(track)
	rollWithAudio(track)
else
	assert(load_session(folder, name), "could not load the session in " .. folder)
	local track = theTrack()
	findVolsnap(track)
	rollWithAudio(track)
end

assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
close_session()
print("volsnap-session: " .. mode .. " done")
