-- The installed VST3 in an Ardour session, run by ardour7-lua on the Dummy
-- backend, which plays pink noise into every input (ardour_session.sh):
--   ardour7-lua ardour_session.lua create <folder>
--     a new session "lumora": lists the plug-ins named Lumora, makes a mono
--     track "Guitar" (input monitored) with the VST3, and a stereo track
--     "Capture" fed from the Guitar track's outputs; saves.
--   ardour7-lua ardour_session.lua play <folder>
--     loads the session, records four seconds of the Guitar track's output
--     into Capture (a new take), saves.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Pink Noise")
backend:set_sample_rate(48000)
backend:set_buffer_size(512)

local mode, folder = arg[1], arg[2]
local now = PBD.GroupControlDisposition.NoGroup
local ui = ARDOUR.TransportRequestSource.TRS_UI

if mode == "create" then
  local s = create_session(folder, "lumora", 48000)
  assert(s, "no session")
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.name == "Lumora" then print("listed", p.name, "type " .. p.type, p.unique_id) end
  end
  local order = ARDOUR.PresentationInfo.max_order
  local guitar = s:new_audio_track(1, 2, nil, 1, "Guitar", order, ARDOUR.TrackMode.Normal, true):front()
  local capture = s:new_audio_track(2, 2, nil, 1, "Capture", order, ARDOUR.TrackMode.Normal, true):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(s, "ABCDEF019182FAEB51766E654C756D72", ARDOUR.PluginType.VST3, "")
  assert(not plugin:isnil(), "the VST3 cannot be made")
  assert(guitar:add_processor_by_index(plugin, 0, nil, true) == 0)
  capture:input():disconnect_all(nil)
  capture:input():audio(0):connect(guitar:output():audio(0):name())
  capture:input():audio(1):connect(guitar:output():audio(1):name())
  local insert = plugin:to_insert()
  print("track Guitar", guitar:n_inputs():n_audio(), "in", guitar:n_outputs():n_audio(), "out; plug-in",
        insert:input_streams():n_audio(), "in", insert:output_streams():n_audio(), "out")
  s:save_state("", false, false, false, false, false)
elseif mode == "play" then
  local s = load_session(folder, "lumora")
  assert(s, "session not loaded")
  local guitar = s:route_by_name("Guitar"):to_track()
  local capture = s:route_by_name("Capture"):to_track()
  guitar:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, now)
  capture:rec_enable_control():set_value(1, now)
  -- Controls change in the process thread.
  ARDOUR.LuaAPI.usleep(500000)
  assert(capture:rec_enable_control():get_value() == 1, "Capture not armed")
  s:maybe_enable_record(false)
  s:request_roll(ui)
  ARDOUR.LuaAPI.usleep(4000000)
  s:request_stop(false, false, ui)
  ARDOUR.LuaAPI.usleep(500000)
  s:disable_record(false, false)
  s:save_state("", false, false, false, false, false)
else
  error("mode: create or play")
end
close_session()
