# The demo table's rules: a three-ball game. The launch button starts a game
# when none runs; each ball is moved from the drain to the plunger lane and
# shot with the plunger; a ball drained within 8 s of its launch is given
# back and shot automatically; any other drain ends the ball 2 s later, and
# the third one ends the game. Every name bound here is a name of the
# table's layout (data/tables/demo/layout.cfg).
ID = "DEMO_TABLE"

# ---- the objects every table declares --------------------------------------
sb = StickBarrier()
sb.Aura = aura
sb.LegalSensor_1 = lane
sb.autoEscapeHandle = True
bm = BallManager()
bm.noBalls = 3
cm = CameraManager()
nm = NudgeManager()
nm.tiltLimit = 3
om = OperatorMenu()
sh = SettingsHandler()
board = ScoreBoard()
modes = FakeResourceOwner()

# ---- physics -----------------------------------------------------------------
phys = TablePyhicsDescriptor()
phys.gravity = "gravity"
phys.Plastic = playfield
phys.Rubber = rubber
phys.Arms = arms
phys.Metal = metal
phys.Wood = wood
phys.RampPlastic = ramp
playfield = MaterialPhysicsDescriptor()
playfield.RestitutionCoefficient = 0.2
rubber = MaterialPhysicsDescriptor()
rubber.RestitutionCoefficient = 0.5
arms = MaterialPhysicsDescriptor()
arms.RestitutionCoefficient = 0.3
metal = MaterialPhysicsDescriptor()
metal.RestitutionCoefficient = 0.5
wood = MaterialPhysicsDescriptor()
wood.RestitutionCoefficient = 0.4
ramp = MaterialPhysicsDescriptor()
ramp.RestitutionCoefficient = 0.2

ball = Ball()
ball.Geometry = "ball.qem"

# ---- static colliders --------------------------------------------------------
floor = Collider()
floor.geometry = "col_playfield"
walls = Collider()
walls.geometry = "col_walls"
rubbers = Collider()
rubbers.geometry = "col_rubbers"
rampBody = Collider()
rampBody.geometry = "col_ramp"
target1 = Collider()
target1.geometry = "col_target_1"
target2 = Collider()
target2.geometry = "col_target_2"
target3 = Collider()
target3.geometry = "col_target_3"

# ---- kickers and the spinner (they kick and turn; nothing scores yet) -------
bumper1 = Bumper()
bumper1.geometry = "col_bumper_1"
bumper1.velocity = 0.05
bumper1.strength = 0.8
bumper1.randomness = 0.1
bumper2 = Bumper()
bumper2.geometry = "col_bumper_2"
bumper2.velocity = 0.05
bumper2.strength = 0.8
bumper2.randomness = 0.1
bumper3 = Bumper()
bumper3.geometry = "col_bumper_3"
bumper3.velocity = 0.05
bumper3.strength = 0.8
bumper3.randomness = 0.1
slingL = SlingShot()
slingL.geometry1 = "col_sling_L_a"
slingL.geometry2 = "col_sling_L_b"
slingL.velocity = 0.01
slingL.base_strength = 1.0
slingL.strength = 8.0
slingR = SlingShot()
slingR.geometry1 = "col_sling_R_a"
slingR.geometry2 = "col_sling_R_b"
slingR.velocity = 0.01
slingR.base_strength = 1.0
slingR.strength = 8.0
spinner = Spinner()
spinner.geometry = "col_spinner"
spinner.mass = 0.01
spinner.MomentOfInertiaInverse = 2000.0
spinner.CenterOfMass = -0.015
spinner.friction0 = 0.5
spinner.friction1 = 0.05

# ---- sensors -----------------------------------------------------------------
lane = PolySensor()
lane.Geometry = "sen_lane"
lane.processEnabled = True
drain = PolySensor()
drain.Geometry = "sen_drain"
drain.processEnabled = True
aura = PolySensor()
aura.Geometry = "sen_aura"
aura.processEnabled = True

# ---- flippers: dead until a game starts (the ball manager switches them) ---
flipL = Arm()
flipL.geometry = "col_flipper_L"
flipR = Arm()
flipR.geometry = "col_flipper_R"
pressed = FloatNumber()
pressed.Number = 0.5
ctl = TSControllerInterface()
ctl.processEnabled = True
ctl.pressureLimit = pressed
connect(ctl.leftJustPressed, flipL.PowerOn)
connect(ctl.leftJustReleased, flipL.PowerOff)
connect(ctl.rightJustPressed, flipR.PowerOn)
connect(ctl.rightJustReleased, flipR.PowerOff)

# ---- the plunger: the launch button pulls it, the release shoots -----------
plungerClip = Animation()
plungerClip.Animation = "plunger"
plunger = AnimatedSpring()
plunger.geometry = "col_plunger"
plunger.mecha = plungerClip
plunger.strength = 2.5
plunger.accleration = 4500.0
connect(ctl.launchPressureChanged, plunger.setTargetPosition)

# ---- the start gate: a launch press with no game running starts one -------
# It opens when the table is in attract (after start-up and after the table
# restarts at a game's end), so a press while a finished game is shown
# starts nothing.
gate = SwitchVOIDX1()
gate.Value = 1.0
gate.limit_1 = 1.0
onePlayer = Cast_VOID_INT()
onePlayer.data = 1
closeGate = Cast_VOID_FLOAT()
closeGate.data = 0.0
openGate = Cast_VOID_FLOAT()
openGate.data = 1.0
gameStart = ReplicatorVOID()
connect(ctl.launchJustPressed, gate.input)
connect(gate.Signal1, gameStart.input)
connect(gameStart.Signal1, closeGate.cast)
connect(gameStart.Signal2, onePlayer.cast)
connect(closeGate.signal, gate.setValue)
connect(onePlayer.signal, bm.startGame)
connect(openGate.signal, gate.setValue)

# ---- the next ball: moved to the lane (the ball house), then shot ---------
# The ball waits in the lane in attract; each ball of a game, and a saved
# one, is moved there from the drain.
Launcher = PlungerLauncher("Launcher")
Launcher.ballHouse = lane
saver = BallSaver()
saver.defaultTime = 8.0
mover = BallMoverNG()
mover.Geometry = "lane_rest"
mover.autoStopVelocity = True
mover.autoStopAngularVelocity = True
firstBall = Cast_VOID_INT()
firstBall.data = 0
toLane = ReplicatorVOID()
connect(toLane.Signal1, firstBall.cast)
connect(firstBall.signal, mover.move)
attract = ReplicatorVOID()
connect(bm.StartStartGameGame, attract.input)
connect(attract.Signal1, toLane.input)
connect(attract.Signal2, openGate.cast)
nextBall = ReplicatorINT()
connect(bm.playerSelected, nextBall.input)
manualRequest = Cast_INT_VOID()
connect(nextBall.Signal1, manualRequest.cast)
connect(manualRequest.signal, moveThenManual.input)
moveThenManual = ReplicatorVOID()
connect(moveThenManual.Signal1, toLane.input)
connect(moveThenManual.Signal2, Launcher.launchManual)
prepare = ReplicatorVOID()
connect(Launcher.prepareBall, prepare.input)
connect(prepare.Signal1, Launcher.ballPrepared)
connect(prepare.Signal2, Launcher.getAutoLaunch)
connect(lane.leaved, Launcher.ballLaunched)

# ---- a saved ball is shot automatically: the spring at 1.0, released 0.2 s
# later -------------------------------------------------------------------------
savedBall = ReplicatorVOID()
connect(bm.autoLaunchNeed, savedBall.input)
connect(savedBall.Signal1, toLane.input)
connect(savedBall.Signal2, Launcher.launchAuto)
autoShot = BOOL2VOID()
connect(Launcher.AutoLaunch, autoShot.boolean)
autoPull = ReplicatorVOID()
connect(autoShot.true, autoPull.input)
fullPull = Cast_VOID_FLOAT()
fullPull.data = 1.0
release = Cast_VOID_FLOAT()
release.data = 0.0
releaseLater = DelayerVOID()
releaseLater.timeout = 0.2
connect(autoPull.Signal1, fullPull.cast)
connect(autoPull.Signal2, releaseLater.input)
connect(fullPull.signal, plunger.setTargetPosition)
connect(releaseLater.output, release.cast)
connect(release.signal, plunger.setTargetPosition)

# ---- a drain ends the ball 2 s later; the last ball ends the game ----------
connect(drain.enteredList, bm.ballout)
ballEnd = DelayerVOID()
ballEnd.timeout = 2.0
connect(bm.startBallOutGame, ballEnd.input)
connect(ballEnd.output, bm.balloutFinished)
connect(bm.prepareGameOver, bm.gameOverPrepared)

# ---- a ball stuck or off the playfield is given back as a saved one ------
connect(Launcher.autoLaunchNeed, savedBall.input)
